/*
 * Checks the formatters against fixed expected texts, passing zones explicitly so the results do
 * not depend on the machine's zone. The cases cover rounding edges of durations and byte counts,
 * weekday wrapping, one instant read in several zones, and relative days around clock changes.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <limits>
#include <string>
#include <vector>

#include "tovi/ui/common/format.h"
#include "tovi_qt_printers.h"

namespace {

using namespace tovi::ui;

QTimeZone zone(const char* id) { return QTimeZone(QByteArray(id)); }

// A wall time in the named zone, as the user would read it.
QDateTime local(const char* zoneId, int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone(zoneId));
}

TEST(ToviFormat, Durations) {
  // Edges of the half-minute rounding: 29.9 s is 0.498 minutes and reads 0m, 30 s is 0.5 and reads
  // 1m, 3570 s is 59.5 and reads 1h; negatives and NaN read 0m.
  const std::vector<std::pair<double, const char*>> cases{
      {0, "0m"},
      {29.9, "0m"},
      {30, "1m"},
      {3569, "59m"},
      {3570, "1h"},
      {3630, "1h 1m"},
      {5400, "1h 30m"},
      {90000, "25h"},
      {-30, "0m"},
      {-3600, "0m"},
      {std::numeric_limits<double>::quiet_NaN(), "0m"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(ToviFormat::duration(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(ToviFormat, Bytes) {
  // 999,999 reads 1000.0 KB because the unit is picked before rounding. 1,040,000 is 1.04 MB,
  // which is not whole, so it keeps one digit as 1.0.
  const std::vector<std::pair<std::int64_t, const char*>> cases{
      {0, "0 B"},
      {-5, "-5 B"},
      {999, "999 B"},
      {1000, "1 KB"},
      {1500, "1.5 KB"},
      {999'999, "1000.0 KB"},
      {1'000'000, "1 MB"},
      {1'040'000, "1.0 MB"},
      {1'234'567, "1.2 MB"},
      {20'000'000'000, "20 GB"},
      {1'000'000'000'000, "1000 GB"},
  };
  for (const auto& [count, text] : cases)
    EXPECT_EQ(ToviFormat::bytes(count), QString::fromLatin1(text)) << count;
}

TEST(ToviFormat, Weekdays) {
  // 8 and 14 check the wrap by seven, back to Sunday and Saturday.
  const std::vector<std::pair<std::int64_t, const char*>> cases{
      {1, "Sun"}, {2, "Mon"}, {7, "Sat"}, {8, "Sun"}, {14, "Sat"}};
  for (const auto& [n, text] : cases)
    EXPECT_EQ(ToviFormat::weekdayShort(n), QString::fromLatin1(text)) << n;
}

// The same instant reads differently in two zones; patterns stay English and fixed.
TEST(ToviFormat, ClocksAndDatesFollowTheZone) {
  // At 09:05:07 UTC, Los Angeles at -8 reads 01:05 and Auckland at +13 reads 22:05 on the same
  // date. Honolulu at -10 reads 23:05 on the day before, so its day and date change while the
  // month stays.
  const QDateTime instant = QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7), QTimeZone::utc());
  struct Case {
    const char* zone;
    const char* clock;
    const char* shortClock;
    const char* day;
    const char* month;
    const char* shortDate;
  };
  const std::vector<Case> cases{
      {"Europe/London", "09:05:07", "09:05", "Monday, 3 Mar", "March 2025", "3 Mar"},
      {"America/Los_Angeles", "01:05:07", "01:05", "Monday, 3 Mar", "March 2025", "3 Mar"},
      {"Pacific/Auckland", "22:05:07", "22:05", "Monday, 3 Mar", "March 2025", "3 Mar"},
      {"Pacific/Honolulu", "23:05:07", "23:05", "Sunday, 2 Mar", "March 2025", "2 Mar"},
  };
  for (const Case& c : cases) {
    const QTimeZone z = zone(c.zone);
    EXPECT_EQ(ToviFormat::clock(instant, z), QString::fromLatin1(c.clock)) << c.zone;
    EXPECT_EQ(ToviFormat::shortClock(instant, z), QString::fromLatin1(c.shortClock)) << c.zone;
    EXPECT_EQ(ToviFormat::day(instant, z), QString::fromLatin1(c.day)) << c.zone;
    EXPECT_EQ(ToviFormat::month(instant, z), QString::fromLatin1(c.month)) << c.zone;
    EXPECT_EQ(ToviFormat::shortDate(instant, z), QString::fromLatin1(c.shortDate)) << c.zone;
  }
  EXPECT_EQ(ToviFormat::month(local("Europe/London", 2025, 12, 31, 23, 59), zone("Europe/London")),
            "December 2025");
}

// Days are the zone's local days, also on a day the clocks go forward (23 hours long).
TEST(ToviFormat, RelativeDays) {
  struct Case {
    const char* zone;
    QDateTime date;
    QDateTime now;
    const char* text;
  };
  // In the first New York case, 00:30 London time on 30 Mar is 00:30 UTC, which is 20:30 on the
  // 29th in New York at -4. Now, 23:59 London summer time, is 18:59 on the 30th there, so the date
  // is yesterday. The last case puts the date at 03:00, just after New York's clocks jumped, and
  // now at 01:59, just before. Both fall on the same date, so it reads today even though it is
  // later than now.
  const std::vector<Case> cases{
      {"Europe/London", local("Europe/London", 2025, 3, 12, 9, 5),
       local("Europe/London", 2025, 3, 12, 14, 0), "Today 09:05"},
      {"Europe/London", local("Europe/London", 2025, 3, 11, 9, 30),
       local("Europe/London", 2025, 3, 12, 0, 0), "Yesterday 09:30"},
      {"Europe/London", local("Europe/London", 2025, 3, 10, 18, 0),
       local("Europe/London", 2025, 3, 12, 0, 0), "10 Mar 18:00"},
      // The DST day in London: 00:30 and 03:30 are on it, 23:30 the day before is yesterday.
      {"Europe/London", local("Europe/London", 2025, 3, 30, 0, 30),
       local("Europe/London", 2025, 3, 30, 23, 59), "Today 00:30"},
      {"Europe/London", local("Europe/London", 2025, 3, 29, 23, 30),
       local("Europe/London", 2025, 3, 30, 3, 30), "Yesterday 23:30"},
      {"Europe/London", local("Europe/London", 2025, 3, 28, 23, 30),
       local("Europe/London", 2025, 3, 30, 3, 30), "28 Mar 23:30"},
      // The same instants in New York, five or four hours behind.
      {"America/New_York", local("Europe/London", 2025, 3, 30, 0, 30),
       local("Europe/London", 2025, 3, 30, 23, 59), "Yesterday 20:30"},
      {"America/New_York", local("America/New_York", 2025, 3, 9, 3, 0),
       local("America/New_York", 2025, 3, 9, 1, 59), "Today 03:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToviFormat::relativeDay(c.date, c.now, zone(c.zone)), QString::fromLatin1(c.text))
        << c.zone << " " << c.text;
  }
}

}  // namespace
