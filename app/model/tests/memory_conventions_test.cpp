/*
 * Tests for the model's memory conventions: converting seconds and dates to whole milliseconds,
 * clamping signed counts into the store's unsigned range, the fixed texts of live memory errors,
 * and building search text from a query's words, application and date range. The SearchText
 * fixture sets the process time zone to New York for each test, so that local-day boundaries are
 * the same on every machine, and restores the earlier zone afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "tovi/model/memory_conventions.h"
#include "tovi/model/memory_errors.h"
#include "tovi_qt_printers.h"

namespace {

using namespace tovi::model;

// Halves round away from zero, so 62.5 ms becomes 63 and -62.5 ms becomes -63. NaN, infinity and
// values whose milliseconds exceed the signed 64-bit range give nullopt instead of an out-of-range
// cast.
TEST(MemoryConventions, MillisecondsRoundHalfAwayFromZero) {
  EXPECT_EQ(millisecondsFromSeconds(0.0625), 63);  // 62.5 ms, exact in binary
  EXPECT_EQ(millisecondsFromSeconds(-0.0625), -63);
  EXPECT_EQ(millisecondsFromSeconds(0.0624), 62);
  // At this size a double still holds the quarter second, so the result is exactly
  // 1,700,000,000,250.
  EXPECT_EQ(millisecondsFromSeconds(1'700'000'000.25), 1'700'000'000'250);
  EXPECT_EQ(millisecondsFromSeconds(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(millisecondsFromSeconds(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(millisecondsFromSeconds(9.3e15), std::nullopt);  // beyond 2^63 ms
  EXPECT_EQ(millisecondsFromSeconds(-9.3e15), std::nullopt);

  // A date before the epoch round-trips to -1. An invalid QDateTime has no millisecond value, and
  // a range with any invalid end has no millisecond range.
  EXPECT_EQ(millisecondsSince1970(dateFromMilliseconds(-1)), -1);
  EXPECT_EQ(millisecondsSince1970(QDateTime()), std::nullopt);
  EXPECT_EQ(millisecondRange(DateRange(dateFromMilliseconds(1000), dateFromMilliseconds(2000))),
            (MillisecondRange{1000, 2000}));
  EXPECT_EQ(millisecondRange(DateRange(QDateTime(), dateFromMilliseconds(2000))), std::nullopt);
}

// The inputs are signed 64-bit. Zero and negative bucket counts become 1, and values above the
// unsigned 32-bit maximum are clamped to 4,294,967,295. effectiveMaxPixelSize never goes below 32,
// so 0 is not read as "no limit".
TEST(MemoryConventions, CountsAreBroughtIntoTheStoresRange) {
  EXPECT_EQ(bucketCountForStore(0), 1u);
  EXPECT_EQ(bucketCountForStore(-7), 1u);
  EXPECT_EQ(bucketCountForStore(48), 48u);
  EXPECT_EQ(bucketCountForStore(10'000'000'000), 4'294'967'295u);
  EXPECT_EQ(searchLimitForStore(60), 60u);
  EXPECT_EQ(searchLimitForStore(10'000'000'000), 4'294'967'295u);
  EXPECT_EQ(effectiveMaxPixelSize(0), 32);
  EXPECT_EQ(effectiveMaxPixelSize(10), 32);
  EXPECT_EQ(effectiveMaxPixelSize(1800), 1800);
}

// These strings are compared exactly because they are shown to the user.
TEST(MemoryConventions, PictureErrorTexts) {
  EXPECT_STREQ(LiveMemoryError(LiveMemoryError::Kind::imageUnavailable).what(),
               "The screen image is no longer available.");
  EXPECT_STREQ(LiveMemoryError(LiveMemoryError::Kind::historyChanged).what(),
               "The history changed while the image was loading.");
}

// Runs the test body with the process time zone set, restoring the previous one afterwards.
class SearchText : public ::testing::Test {
 protected:
  // An inherited TZ is remembered before it is overridden. If there was none, saved_ stays empty
  // and TearDown unsets TZ instead of restoring it.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setZone("America/New_York");
  }
  void TearDown() override {
    if (saved_) {
      setZone(saved_->c_str());
    } else {
      ::unsetenv("TZ");
      ::tzset();
    }
  }
  // tzset makes the C runtime read TZ again; without it, later local-time conversions could keep
  // the old zone.
  static void setZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // The zone is named explicitly, so test inputs stay the same instants even when a test changes
  // the process zone.
  static QDateTime local(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("America/New_York"));
  }
  // With empty words and no app, the result is only the date filters, each preceded by a space.
  static QString filtered(QDateTime from, QDateTime to) {
    return searchText(SearchQuery("", std::nullopt, DateRange(std::move(from), std::move(to))));
  }

 private:
  std::optional<std::string> saved_;
};

// Parts are joined by single spaces in the order words, app, dates. The app filter uses the bundle
// identifier, not the display name. A range from 09:00 on the 5th to 17:00 on the 7th covers the
// whole days from the 5th to the 7th.
TEST_F(SearchText, JoinsTextApplicationAndWholeLocalDays) {
  EXPECT_EQ(searchText(SearchQuery("invoice")), "invoice");
  EXPECT_EQ(searchText(SearchQuery("\"quarterly report\" today",
                                   AppRef("org.mozilla.firefox", "Firefox"))),
            "\"quarterly report\" today app:org.mozilla.firefox");
  EXPECT_EQ(searchText(SearchQuery("invoice", AppRef("org.mozilla.firefox", "Firefox"),
                                   DateRange(local(2024, 3, 5, 9), local(2024, 3, 7, 17)))),
            "invoice app:org.mozilla.firefox since:2024-03-05 until:2024-03-07");
}

// When the words contain an odd number of quote marks, a closing quote is added before the
// filters, so the filters do not become part of the phrase. With balanced quotes, as in the last
// case, nothing is added.
TEST_F(SearchText, AnOpenQuoteIsClosedBeforeTheFilterWords) {
  const DateRange days(local(2024, 3, 5, 9), local(2024, 3, 7, 17));
  EXPECT_EQ(
      searchText(SearchQuery("\"quarterly rep", AppRef("org.mozilla.firefox", "Firefox"), days)),
      "\"quarterly rep\" app:org.mozilla.firefox since:2024-03-05 until:2024-03-07");
  EXPECT_EQ(searchText(SearchQuery("\"a\" \"b c", std::nullopt, days)),
            "\"a\" \"b c\" since:2024-03-05 until:2024-03-07");
  EXPECT_EQ(searchText(SearchQuery("\"a\" b", AppRef("x", "X"))), "\"a\" b app:x");
}

// An upper bound exactly on local midnight is left out. For example, the 5th 00:00 to the 6th
// 00:00 ends on the 5th, while 00:01 on the 6th ends on the 6th. A range that is empty at midnight
// keeps that day, so until is never before since.
TEST_F(SearchText, AnUpperBoundOnMidnightBelongsToTheDayBefore) {
  struct Case {
    const char* name;
    QDateTime from, to;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"midnight to midnight", local(2024, 3, 5), local(2024, 3, 6),
       " since:2024-03-05 until:2024-03-05"},
      {"one minute past midnight", local(2024, 3, 5), local(2024, 3, 6, 0, 1),
       " since:2024-03-05 until:2024-03-06"},
      {"empty range on midnight", local(2024, 3, 6), local(2024, 3, 6),
       " since:2024-03-06 until:2024-03-06"},
      // Local days, not UTC days: 23:30 in New York is already the next day in UTC.
      {"late evening", local(2024, 3, 5, 23, 30), local(2024, 3, 5, 23, 45),
       " since:2024-03-05 until:2024-03-05"},
      // A 23-hour and a 25-hour day.
      {"spring forward", local(2024, 3, 10), local(2024, 3, 11),
       " since:2024-03-10 until:2024-03-10"},
      {"fall back", local(2024, 11, 3), local(2024, 11, 4), " since:2024-11-03 until:2024-11-03"},
      {"across a year", local(2023, 12, 31, 22), local(2024, 1, 1),
       " since:2023-12-31 until:2023-12-31"},
  };
  for (const Case& c : cases) EXPECT_EQ(filtered(c.from, c.to), c.expected) << c.name;

  // The same instants, given in UTC, still count in the local zone.
  EXPECT_EQ(filtered(local(2024, 3, 10).toUTC(), local(2024, 3, 11).toUTC()),
            " since:2024-03-10 until:2024-03-10");
  // This checks that 10 March 2024 in New York really is 23 hours long, so the spring-forward case
  // does cross a short day.
  EXPECT_EQ(local(2024, 3, 11).toMSecsSinceEpoch() - local(2024, 3, 10).toMSecsSinceEpoch(),
            23 * 3'600'000);
}

// The range is 03:00 to 06:00 UTC on 6 March. In New York (UTC-5) that is 22:00 on the 5th to
// 01:00 on the 6th; in Tokyo (UTC+9) it is 12:00 to 15:00 on the 6th. The days therefore follow
// the process zone at the moment searchText is called.
TEST_F(SearchText, FollowsTheZoneOfTheMomentOfTheCall) {
  const DateRange range(QDateTime(QDate(2024, 3, 6), QTime(3, 0), QTimeZone::utc()),
                        QDateTime(QDate(2024, 3, 6), QTime(6, 0), QTimeZone::utc()));
  EXPECT_EQ(searchText(SearchQuery("", std::nullopt, range)), " since:2024-03-05 until:2024-03-06");
  setZone("Asia/Tokyo");
  EXPECT_EQ(searchText(SearchQuery("", std::nullopt, range)), " since:2024-03-06 until:2024-03-06");
}

}  // namespace
