/*
 * Maps each SearchTimeFilter to a display title and to a raw string, parses that raw string back,
 * and turns a filter plus the current moment into a date range through a LocalCalendar.
 * searchRange checks `now`, picks a lower and an upper bound for each case, and hands both to
 * `ordered`, which rejects invalid bounds and never lets the range run backwards. anyTime gives no
 * range at all, so nothing limits the time.
 */
#include "tovi/ui/search/search_time_filter.h"

#include <algorithm>

namespace tovi::ui {

QString title(SearchTimeFilter filter) {
  switch (filter) {
    case SearchTimeFilter::anyTime: return QStringLiteral("Any time");
    case SearchTimeFilter::today: return QStringLiteral("Today");
    case SearchTimeFilter::yesterday: return QStringLiteral("Yesterday");
    case SearchTimeFilter::last7Days: return QStringLiteral("Last 7 days");
    case SearchTimeFilter::last30Days: return QStringLiteral("Last 30 days");
  }
  // Reached only for a value outside the listed enumerators, which gets an empty string.
  return {};
}

QString rawValue(SearchTimeFilter filter) {
  switch (filter) {
    case SearchTimeFilter::anyTime: return QStringLiteral("anyTime");
    case SearchTimeFilter::today: return QStringLiteral("today");
    case SearchTimeFilter::yesterday: return QStringLiteral("yesterday");
    case SearchTimeFilter::last7Days: return QStringLiteral("last7Days");
    case SearchTimeFilter::last30Days: return QStringLiteral("last30Days");
  }
  return {};
}

// Parses by scanning every filter and comparing with rawValue, so parsing can't drift from
// printing. The comparison is case sensitive, and unknown text gives nullopt.
std::optional<SearchTimeFilter> searchTimeFilterFromRawValue(const QString& text) {
  for (SearchTimeFilter f : allSearchTimeFilters) {
    if (rawValue(f) == text) return f;
  }
  return std::nullopt;
}

namespace {

// Raises the upper bound to at least the lower. For example, lower 10:00 and upper 09:00 give
// [10:00, 10:00].
std::optional<model::DateRange> ordered(const std::optional<QDateTime>& lower,
                                        const QDateTime& upper) {
  if (!lower || !lower->isValid() || !upper.isValid()) return std::nullopt;
  return model::DateRange(*lower, std::max(*lower, upper));
}

}  // namespace

std::optional<model::DateRange> searchRange(SearchTimeFilter filter, const QDateTime& now,
                                            const LocalCalendar& calendar) {
  if (!now.isValid()) return std::nullopt;
  switch (filter) {
    case SearchTimeFilter::anyTime: return std::nullopt;
    // From local midnight up to now: 12 Mar 15:20 gives [12 Mar 00:00, 12 Mar 15:20].
    case SearchTimeFilter::today: return ordered(calendar.startOfDay(now), now);
    case SearchTimeFilter::yesterday: {
      const QDateTime today = calendar.startOfDay(now);
      // Ends one millisecond before today's start, so yesterday runs to 23:59:59.999 and leaves
      // midnight out.
      return ordered(calendar.addingDays(today, -1), today.addMSecs(-1));
    }
    // Steps back whole calendar days and keeps the time of day: 12 Mar 15:20 gives [5 Mar 15:20,
    // 12 Mar 15:20].
    case SearchTimeFilter::last7Days: return ordered(calendar.addingDays(now, -7), now);
    case SearchTimeFilter::last30Days: return ordered(calendar.addingDays(now, -30), now);
  }
  return std::nullopt;
}

}  // namespace tovi::ui
