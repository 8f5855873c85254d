/*
 * Tracks a cursor hour on the timeline, the month that contains it, and the activity heat for each
 * day of that month, read from the memory service. point() moves the cursor and the month. When
 * the month changes, point() clears the days, cancels any earlier load and starts loadHeat on the
 * main-thread executor. loadHeat writes back through setDays only if the object still exists, the
 * task was not stopped and the same month is still shown, so a late reply for an earlier month is
 * dropped. cursorCell, cursorDate and hourStart convert between dates and day/hour positions
 * through the LocalCalendar.
 */
#include "tovi/ui/timeline/timeline_month.h"

#include "tovi/ui/common/failure_log.h"

namespace tovi::ui {

const log::Category kLog{"Timeline"};

TimelineMonth::TimelineMonth(std::shared_ptr<model::MemoryService> service,
                             asio::any_io_executor mainThread, LocalCalendar calendar,
                             QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      mainThread_(std::move(mainThread)),
      calendar_(std::move(calendar)) {}

TimelineMonth::~TimelineMonth() = default;

int TimelineMonth::dayCount() const {
  // Zero until point() has set a month.
  return interval_ ? calendar_.daysInMonth(interval_->start) : 0;
}

std::optional<TimelineMonthCell> TimelineMonth::cursorCell() const {
  // No cell when the cursor lies outside the shown month. Otherwise the cell is the day offset
  // from the month start plus the local hour: a cursor at 14:00 on the 3rd gives day 2, hour 14.
  if (!interval_ || !cursor_ || !interval_->contains(cursor_->start)) return std::nullopt;
  return TimelineMonthCell{
      static_cast<int>(calendar_.daysBetween(interval_->start, cursor_->start)),
      calendar_.hour(cursor_->start)};
}

void TimelineMonth::point(const QDateTime& date) {
  if (!date.isValid()) return;
  const DateInterval hour = calendar_.hourInterval(date);
  const DateInterval month = calendar_.monthInterval(date);
  if (cursor_ != hour) {
    cursor_ = hour;
    Q_EMIT cursorChanged();
  }
  // Same month means the cursor only moved inside it, so the heat already loaded stays.
  if (interval_ == month) return;
  interval_ = month;
  Q_EMIT intervalChanged();
  // Cleared before the new load so the old month's heat is never drawn against the new month.
  setDays({});
  loadTask_.cancel();
  // The weak_ptr to life_ lets loadHeat tell whether this object was destroyed while it was
  // suspended.
  loadTask_ =
      UiTask::spawn(mainThread_, [this, life = std::weak_ptr<int>(life_), month](
                                     std::stop_token stop) { return loadHeat(life, stop, month); });
}

asio::awaitable<void> TimelineMonth::loadHeat(std::weak_ptr<int> life, std::stop_token stop,
                                              DateInterval month) {
  std::vector<model::DayHeat> days;
  bool failed = false;
  try {
    // A reference, not an owner: a call parked in the service must not keep the service alive.
    model::MemoryService& service = *service_;
    model::DateRange range(month.start, month.end);
    days = co_await service.hourlyHeat(range);
  } catch (...) {
    logFailure(kLog, "Reading the month's activity", std::current_exception());
    failed = true;
  }
  // `this` only after checking it still exists.
  if (life.expired() || stop.stop_requested() || interval_ != month) co_return;
  // A failed read shows an empty month rather than leaving stale days.
  setDays(failed ? std::vector<model::DayHeat>{} : std::move(days));
}

void TimelineMonth::setDays(std::vector<model::DayHeat> days) {
  // Equal days emit nothing, so reloading the same data causes no redraw.
  if (days == days_) return;
  days_ = std::move(days);
  Q_EMIT daysChanged();
}

std::optional<QDateTime> TimelineMonth::cursorDate(std::int64_t days, std::int64_t hours) const {
  if (!cursor_) return std::nullopt;
  const std::optional<QDateTime> moved = calendar_.addingDays(cursor_->start, days);
  if (!moved) return std::nullopt;
  // Calendar days are stepped first, then whole hours as exact milliseconds: days 1, hours -3
  // gives the next day's cursor hour minus three hours.
  const QDateTime result = moved->addMSecs(hours * 3'600'000);
  if (!result.isValid()) return std::nullopt;
  return result;
}

std::optional<QDateTime> TimelineMonth::hourStart(std::int64_t day, int hour) const {
  if (!interval_) return std::nullopt;
  // Day offsets count from the month's first local date and are not checked against dayCount.
  const QDate date = calendar_.local(interval_->start).date().addDays(day);
  return calendar_.instant(date, QTime(hour, 0));
}

}  // namespace tovi::ui
