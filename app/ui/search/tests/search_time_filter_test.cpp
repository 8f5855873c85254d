/*
 * Checks the search time filters: each one's raw value and title, parsing back from the raw value,
 * and the lower and upper instants searchRange gives for a current time in Europe/London,
 * including days and months across the spring clock change.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include "tovi/ui/search/search_time_filter.h"
#include "tovi_qt_printers.h"

namespace tovi::ui {
namespace {

QTimeZone london() { return QTimeZone(QByteArrayLiteral("Europe/London")); }
// Every instant is a London wall-clock time, so expected bounds across 30 March keep local clock
// times rather than fixed second counts.
QDateTime at(int y, int mo, int d, int h, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), london());
}

TEST(SearchTimeFilter, TitlesRawValuesAndParsing) {
  const std::vector<std::pair<QString, QString>> expected{{"anyTime", "Any time"},
                                                          {"today", "Today"},
                                                          {"yesterday", "Yesterday"},
                                                          {"last7Days", "Last 7 days"},
                                                          {"last30Days", "Last 30 days"}};
  ASSERT_EQ(allSearchTimeFilters.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SearchTimeFilter f = allSearchTimeFilters[i];
    EXPECT_EQ(rawValue(f), expected[i].first);
    EXPECT_EQ(title(f), expected[i].second);
    EXPECT_EQ(searchTimeFilterFromRawValue(expected[i].first), f);
  }
  // Parsing is exact: the title "Today", differing from the raw value only in case, gives no
  // filter, and neither does an empty string.
  EXPECT_EQ(searchTimeFilterFromRawValue("Today"), std::nullopt);
  EXPECT_EQ(searchTimeFilterFromRawValue(""), std::nullopt);
}

TEST(SearchTimeFilter, Ranges) {
  const LocalCalendar calendar(london());
  struct Case {
    const char* name;
    SearchTimeFilter filter;
    QDateTime now;
    QDateTime lower;
    QDateTime upper;
  };
  // Yesterday ends at 23:59:59.999. Last 7 and 30 days keep the current clock time on the earlier
  // day, so 30 days back from 10 April 15:20 is 11 March 15:20, although an hour is lost between
  // them.
  const std::vector<Case> cases{
      {"today at the start of the day is one instant", SearchTimeFilter::today, at(2025, 3, 12, 0),
       at(2025, 3, 12, 0), at(2025, 3, 12, 0)},
      {"today", SearchTimeFilter::today, at(2025, 3, 12, 15, 20), at(2025, 3, 12, 0),
       at(2025, 3, 12, 15, 20)},
      {"yesterday just after midnight", SearchTimeFilter::yesterday, at(2025, 3, 12, 0, 0, 30),
       at(2025, 3, 11, 0), at(2025, 3, 11, 23, 59, 59, 999)},
      // The clocks went forward on 30 March 2025: that day has 23 hours.
      {"yesterday across a clock change", SearchTimeFilter::yesterday, at(2025, 3, 31, 9),
       at(2025, 3, 30, 0), at(2025, 3, 30, 23, 59, 59, 999)},
      {"last 7 days keep the clock time", SearchTimeFilter::last7Days, at(2025, 3, 12, 15, 20),
       at(2025, 3, 5, 15, 20), at(2025, 3, 12, 15, 20)},
      {"last 30 days across a clock change", SearchTimeFilter::last30Days, at(2025, 4, 10, 15, 20),
       at(2025, 3, 11, 15, 20), at(2025, 4, 10, 15, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto range = searchRange(c.filter, c.now, calendar);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->lower, c.lower);
    EXPECT_EQ(range->upper, c.upper);
  }
  // secsTo counts whole seconds, so 23 hours less one millisecond gives 82799.
  EXPECT_EQ(at(2025, 3, 30, 0).secsTo(at(2025, 3, 30, 23, 59, 59, 999)), 23 * 3600 - 1);
  // Any time sets no bound, so there is no range at all.
  EXPECT_EQ(searchRange(SearchTimeFilter::anyTime, at(2025, 3, 12, 15), calendar), std::nullopt);
}

}  // namespace
}  // namespace tovi::ui
