#pragma once
// The time spans the search screen offers: their titles, stable raw values and the closed date
// range each one limits a search (or the recent moments) to, computed afresh from a date.
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <array>
#include <optional>

#include "tovi/model/date_range.h"
#include "tovi/ui/common/local_calendar.h"

namespace tovi::ui {

enum class SearchTimeFilter { anyTime, today, yesterday, last7Days, last30Days };

inline constexpr std::array<SearchTimeFilter, 5> allSearchTimeFilters{
    SearchTimeFilter::anyTime, SearchTimeFilter::today, SearchTimeFilter::yesterday,
    SearchTimeFilter::last7Days, SearchTimeFilter::last30Days};

// "Any time", "Today", "Yesterday", "Last 7 days", "Last 30 days".
QString title(SearchTimeFilter filter);
// "anyTime", "today", "yesterday", "last7Days", "last30Days": part of the search key.
QString rawValue(SearchTimeFilter filter);
// The case whose raw value equals `text` exactly; none for any other text.
std::optional<SearchTimeFilter> searchTimeFilterFromRawValue(const QString& text);

// Both bounds included. None for anyTime, and when the calendar cannot give the earlier date.
// Today runs from the start of `now`'s day to `now`; yesterday from the previous day's start to
// one millisecond before today's; the last 7 and 30 days count back from `now` at the same clock
// time. The lower bound never exceeds the upper one.
std::optional<model::DateRange> searchRange(SearchTimeFilter filter, const QDateTime& now,
                                            const LocalCalendar& calendar = LocalCalendar());

}  // namespace tovi::ui
