/*
 * Tests local-day arithmetic. local_day_of maps a UTC millisecond to a local day number through an
 * offset function, and midnight_of and day_bounds map a day back to UTC milliseconds. parse_date
 * and local_day_of_text turn YYYY-MM-DD text into a day's bounds. Offsets come from fixed_offset
 * or zone_offsets, and results must saturate rather than overflow at the ends of int64.
 */
#include "tovi/core/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "core_test_util.h"
#include "tovi/core/zone.h"

namespace tovi::core::time {
namespace {

using test::fixed_offset;
using test::kHourMs;
using test::utc_ms;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(LocalDay, FloorsTowardNegativeInfinity) {
  const OffsetFn utc = fixed_offset(0);
  // The day is the floor of (ms + offset) / kDayMs, so -1 ms is day -1, not the 0 that truncating
  // division gives.
  EXPECT_EQ(local_day_of(0, utc), 0);
  EXPECT_EQ(local_day_of(kDayMs - 1, utc), 0);
  EXPECT_EQ(local_day_of(-1, utc), -1);
  EXPECT_EQ(local_day_of(-kDayMs, utc), -1);
  EXPECT_EQ(local_day_of(-kDayMs - 1, utc), -2);
  // 1970-01-01 20:00 UTC is already 1970-01-02 in UTC+5.
  EXPECT_EQ(local_day_of(20 * kHourMs, fixed_offset(5 * kHourMs)), 1);
  EXPECT_EQ(local_day_of(2 * kHourMs, fixed_offset(-5 * kHourMs)), -1);
}

TEST(LocalDay, MidnightWithFixedOffsets) {
  const int64_t day = utc_ms(2024, 5, 3) / kDayMs;
  // Midnight is day * kDayMs minus the offset, so in UTC+2 May 3 starts at 22:00 UTC on May 2.
  EXPECT_EQ(midnight_of(day, 0, fixed_offset(2 * kHourMs)), utc_ms(2024, 5, 2, 22));
  EXPECT_EQ(midnight_of(day, 0, fixed_offset(-7 * kHourMs)), utc_ms(2024, 5, 3, 7));
  EXPECT_EQ(day_bounds(day, 0, fixed_offset(0)),
            (DayBounds{utc_ms(2024, 5, 3), utc_ms(2024, 5, 4)}));
}

TEST(LocalDay, MidnightStopsAfterFourLookUps) {
  // An offset that never settles: the fourth guess is the answer.
  int calls = 0;
  // Odd calls return one hour and even calls zero, so the guesses alternate. The fourth look-up
  // returns 0, and the answer is 10 * kDayMs.
  const OffsetFn flapping = [&calls](int64_t) { return ++calls % 2 == 1 ? kHourMs : 0; };
  EXPECT_EQ(midnight_of(10, 0, flapping), 10 * kDayMs);
  EXPECT_EQ(calls, 4);
}

TEST(LocalDay, ParseDateForm) {
  struct Case {
    const char* text;
    std::optional<DateParts> parts;
  };
  // parse_date checks only the form: four, two and two ASCII digits joined by hyphens, with
  // nothing before or after.
  const Case cases[] = {
      {"2024-05-03", DateParts{2024, 5, 3}},
      {"0000-00-00", DateParts{0, 0, 0}},  // form only; not a real date
      {"9999-99-99", DateParts{9999, 99, 99}},
      {"2024-5-03", std::nullopt},
      {"2024-05-3", std::nullopt},
      {"24-05-03", std::nullopt},
      {"2024/05/03", std::nullopt},
      {" 2024-05-03", std::nullopt},
      {"2024-05-03 ", std::nullopt},
      {"+202-05-03", std::nullopt},
      {"2024-05-03T00:00", std::nullopt},
      {"２０２４-05-03", std::nullopt},  // full-width digits
      {"2024-0a-03", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_date(c.text), c.parts) << c.text;
}

TEST(LocalDay, DateTextsNameRealDays) {
  const OffsetFn utc = fixed_offset(0);
  struct Case {
    const char* text;
    bool valid;
  };
  // Leap years follow the proleptic Gregorian rule: 2000 and year 0 are leap years, 1900 is not.
  const Case cases[] = {
      {"2024-02-29", true},  {"2023-02-29", false}, {"2000-02-29", true},  {"1900-02-29", false},
      {"0000-02-29", true},  {"2024-02-30", false}, {"2024-04-31", false}, {"2024-12-31", true},
      {"2024-13-01", false}, {"2024-00-10", false}, {"2024-01-00", false}, {"9999-12-31", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_day_of_text(c.text, utc).has_value(), c.valid) << c.text;
  }
  EXPECT_EQ(local_day_of_text("1969-12-31", utc), (DayBounds{-kDayMs, 0}));
  // 0000-01-01 is 719,528 days before 1970-01-01, times 86,400,000 ms per day.
  EXPECT_EQ(local_day_of_text("0000-01-01", utc)->start_ms, -62'167'219'200'000);
}

// Local days on which the clocks change are 23 or 25 hours long.
TEST(LocalDay, DaylightSavingDays) {
  for (const test::DstDay& c : test::kDstDays) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.date);
    const std::optional<OffsetFn> zone = zone_offsets(c.zone);
    ASSERT_TRUE(zone);
    const std::optional<DayBounds> day = local_day_of_text(c.date, *zone);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->start_ms, c.start);
    EXPECT_EQ(day->end_ms - day->start_ms, c.hours * kHourMs);
  }
}

// Nothing overflows at the ends of the 64-bit range, whatever the offsets.
TEST(LocalDay, SaturatesAtTheLimits) {
  const OffsetFn east = fixed_offset(14 * kHourMs);
  const OffsetFn west = fixed_offset(-12 * kHourMs);
  const OffsetFn wild = [](int64_t t) { return t >= 0 ? kMax : kMin; };

  EXPECT_EQ(local_day_of(kMax, east), kMax / kDayMs);
  // The local time saturates instead of wrapping. Because kMin / kDayMs truncates toward zero, the
  // floored day is one lower.
  EXPECT_EQ(local_day_of(kMin, west), kMin / kDayMs - 1);
  EXPECT_EQ(local_day_of(kMax, wild), kMax / kDayMs);
  EXPECT_EQ(local_day_of(kMin, wild), kMin / kDayMs - 1);

  // The start of day kMax clamps at kMax and the 14-hour offset comes off it. At kMin going east,
  // the subtraction clamps at kMin.
  EXPECT_EQ(midnight_of(kMax, 0, east), kMax - 14 * kHourMs);
  EXPECT_EQ(midnight_of(kMin, 0, west), kMin + 12 * kHourMs);
  EXPECT_EQ(midnight_of(kMin, 0, east), kMin);
  EXPECT_EQ(midnight_of(kMax, 0, west), kMax);
  // These calls only must not overflow; their results are not checked.
  midnight_of(kMax, kMax, wild);
  midnight_of(kMin, kMin, wild);

  for (const OffsetFn* f : {&east, &west, &wild}) {
    for (int64_t day : {kMin, kMin + 1, int64_t{0}, kMax - 1, kMax}) {
      const DayBounds b = day_bounds(day, day, *f);
      EXPECT_LE(b.start_ms, b.end_ms);
    }
  }
  // With both bounds clamped, the last day collapses to an empty range.
  EXPECT_EQ(day_bounds(kMax, 0, east), (DayBounds{kMax - 14 * kHourMs, kMax - 14 * kHourMs}));
}

TEST(LocalDay, NowIsTheWallClock) {
  using namespace std::chrono;
  // Both readings are floored to milliseconds, so now_ms must fall between them.
  const auto before = floor<milliseconds>(system_clock::now()).time_since_epoch().count();
  const int64_t now = now_ms();
  const auto after = floor<milliseconds>(system_clock::now()).time_since_epoch().count();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace tovi::core::time
