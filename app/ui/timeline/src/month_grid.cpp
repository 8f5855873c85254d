/*
 * Lays out the month grid as day columns of 24 hour cells, maps a point back to its cell, and
 * decides which day labels are drawn. TimelineMonthGridState::of turns a TimelineMonth and the
 * current time into what the grid paints: a title, cursor text, hour levels for each day, the
 * cursor cell, today, weekend days and the last cell that is not in the future, which shade then
 * reads. MonthWheel turns wheel or trackpad deltas into whole day and hour steps and carries the
 * leftover fractions from one call to the next.
 */
#include "tovi/ui/timeline/month_grid.h"

#include "tovi/ui/timeline/timeline_format.h"

#include <algorithm>
#include <cmath>

namespace tovi::ui {

// With no days the column is a 1-point sliver at x 1. Otherwise 22% of the slot is gap, split
// evenly between both sides but never under 1 point a side. For example, a 20-point slot gives gap
// 4.4 and inset 2.2, so day 3 spans x 62.2 with width 15.6. The width never drops below 1.
QRectF TimelineMonthLayout::column(int day) const {
  if (dayCount < 1) return {1, bandTop, 1, bandHeight};
  const double cw = slot();
  const double gap = 0.22 * cw;
  const double inset = gap >= 2 ? gap / 2 : 1;
  return {cw * day + inset, bandTop, std::max(cw - 2 * inset, 1.0), bandHeight};
}

// Sits 1 point inside each side of the slot and is at least 1 point wide.
QRectF TimelineMonthLayout::columnBackground(int day) const {
  const double cw = slot();
  return {cw * day + 1, backgroundTop, cw - 2 >= 1 ? cw - 2 : 1, backgroundHeight};
}

// Takes the column's x and width and stacks the hours down from bandTop, so hour 0 is the top cell
// and hour 23 the bottom one.
QRectF TimelineMonthLayout::cellRect(TimelineMonthCell cell) const {
  const QRectF c = column(cell.day);
  return {c.x(), bandTop + cell.hour * hourHeight, c.width(), hourHeight};
}

// The selection ring lies 2 points outside the cell on every side.
QRectF TimelineMonthLayout::ringRect(TimelineMonthCell cell) const {
  return cellRect(cell).adjusted(-2, -2, 2, 2);
}

// Only x is bounded. Day is x / slot truncated and then capped at the last column, so a leftover
// right margin short of width still maps to the last day. y is clamped to hours 0–23, so a point
// above the band reads as hour 0 and one below it as hour 23.
std::optional<TimelineMonthCell> TimelineMonthLayout::cell(QPointF point) const {
  const double cw = slot();
  if (dayCount < 1 || cw <= 0 || point.x() < 0 || point.x() >= width) return std::nullopt;
  const int day = std::min(dayCount - 1, static_cast<int>(point.x() / cw));
  const int hour =
      std::clamp(static_cast<int>(std::floor((point.y() - bandTop) / hourHeight)), 0, 23);
  return TimelineMonthCell{day, hour};
}

// The selected day is always labelled. Odd-indexed days lose their label when the slot is under 18
// points, so narrow grids label only days 0, 2, 4 and so on.
bool TimelineMonthLayout::labels(int day, bool selected) const {
  if (selected) return true;
  return !(day % 2 == 1 && (slot() < 18 || dayCount < 1));
}

// Both texts are formatted in the time zone the local date already carries.
QString monthTitleText(const QDateTime& local) {
  return TimelineFormat::monthTitle(local, local.timeZone());
}

QString monthCursorText(const QDateTime& local) {
  return TimelineFormat::monthCursor(local, local.timeZone());
}

TimelineMonthGridState TimelineMonthGridState::of(const TimelineMonth& month,
                                                  const QDateTime& now) {
  const LocalCalendar& calendar = month.calendar();
  TimelineMonthGridState state;
  state.dayCount = month.dayCount();
  // A month without an interval dates its days from now. A day the calendar cannot add is skipped,
  // so dates may hold fewer entries than dayCount.
  const QDateTime first = month.interval() ? month.interval()->start : now;
  std::vector<QDateTime> dates;
  for (int i = 0; i < state.dayCount; ++i)
    if (const auto date = calendar.addingDays(first, i)) dates.push_back(*date);
  // lastPastCell bounds the future shading. It is the cell holding now while the month contains
  // now. It is (-1, 0) for a month wholly ahead, so every cell shades as future, and (dayCount, 0)
  // for a month wholly past, so none does.
  if (const auto& interval = month.interval()) {
    if (interval->contains(now))
      state.lastPastCell = TimelineMonthCell{
          static_cast<int>(calendar.daysBetween(interval->start, now)), calendar.hour(now)};
    else if (now < interval->start)
      state.lastPastCell = TimelineMonthCell{-1, 0};
    else
      state.lastPastCell = TimelineMonthCell{state.dayCount, 0};
  }
  state.title = monthTitleText(calendar.local(first));
  if (month.cursor()) state.cursorText = monthCursorText(calendar.local(month.cursor()->start));
  for (const auto& day : month.days())
    state.levels.emplace_back(day.hours.begin(), day.hours.end());
  state.cursor = month.cursorCell();
  const QDate today = calendar.local(now).date();
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const QDate date = calendar.local(dates[i]).date();
    // Today is the first index whose local date equals now's. Qt numbers days from 1 on Monday, so
    // 6 and 7 are Saturday and Sunday.
    if (!state.today && date == today) state.today = static_cast<int>(i);
    if (date.dayOfWeek() >= 6) state.weekendDays.insert(static_cast<int>(i));
  }
  return state;
}

// Returns -1 for any cell after lastPastCell. Otherwise it returns the stored level capped at 5,
// or 0 when the day or hour lies outside levels.
int TimelineMonthGridState::shade(TimelineMonthCell cell) const {
  if (lastPastCell && (cell.day > lastPastCell->day ||
                       (cell.day == lastPastCell->day && cell.hour > lastPastCell->hour)))
    return -1;
  int level = 0;
  if (cell.day >= 0 && cell.day < static_cast<int>(levels.size())) {
    const auto& hours = levels[static_cast<std::size_t>(cell.day)];
    if (cell.hour >= 0 && cell.hour < static_cast<int>(hours.size()))
      level = hours[static_cast<std::size_t>(cell.hour)];
  }
  return std::min(level, 5);
}

// Horizontal deltas build up fractional days and vertical ones fractional hours, scaled by 10
// unless the deltas are precise. A new gesture drops any leftovers. Whole parts are returned and
// the remaining fractions kept. For example, a coarse dy of -3 adds 3 hours and returns (0, 3),
// and a coarse dx of 12 returns (-5, 0).
std::pair<std::int64_t, std::int64_t> MonthWheel::step(double dx, double dy, bool precise,
                                                       bool gestureBegins) {
  if (gestureBegins) days = hours = 0;
  const double k = precise ? 1 : 10;
  days += -(dx * k) / 24;
  hours -= (dy * k) / 10;
  // trunc rounds toward zero, so negative fractions carry over just as positive ones do.
  const auto wholeDays = static_cast<std::int64_t>(std::trunc(days));
  const auto wholeHours = static_cast<std::int64_t>(std::trunc(hours));
  if (wholeDays == 0 && wholeHours == 0) return {0, 0};
  days -= static_cast<double>(wholeDays);
  hours -= static_cast<double>(wholeHours);
  return {wholeDays, wholeHours};
}

}  // namespace tovi::ui
