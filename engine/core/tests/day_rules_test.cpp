// The rules the engine's read operations apply to what they read: local clock hours, hourly heat
// per local day, the span on screen at a moment and today's visits, the bytes kept in a period,
// and the name an application without one shows under.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core_test_util.h"
#include "tovi/core/error.h"
#include "tovi/core/heat.h"
#include "tovi/core/limits.h"
#include "tovi/core/moment.h"
#include "tovi/core/retention.h"
#include "tovi/core/time.h"
#include "tovi/core/track.h"

namespace tovi::core {
namespace {

using test::fixed_offset;
using test::kHourMs;
constexpr int64_t kDay = time::kDayMs;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(DayRules, LocalHour) {
  struct Case {
    int64_t t;
    int64_t offset;
    int hour;
  };
  const std::vector<Case> cases = {
      {0, 0, 0},
      {kHourMs - 1, 0, 0},
      {23 * kHourMs + 59 * 60'000, 0, 23},
      {0, 2 * kHourMs, 2},
      {kHourMs, -2 * kHourMs, 23},               // the evening before, west of Greenwich
      {-1, 0, 23},                               // before 1970
      {5 * kDay + 90 * 60'000, 30 * 60'000, 2},  // half-hour zones
      {kMax, kHourMs, 7},                        // the sum saturates rather than wrapping
      {kMin, 0, 16},
  };
  for (const Case& c : cases) {
    const int h = time::local_hour(c.t, fixed_offset(c.offset));
    EXPECT_EQ(h, c.hour) << c.t << " at offset " << c.offset;
    EXPECT_GE(h, 0);
    EXPECT_LE(h, 23);
  }
}

TEST(DayRules, LocalDayCount) {
  const auto utc = fixed_offset(0);
  EXPECT_EQ(time::local_day_count(0, 1, utc), 1);
  EXPECT_EQ(time::local_day_count(0, kDay, utc), 1);
  EXPECT_EQ(time::local_day_count(0, kDay + 1, utc), 2);
  EXPECT_EQ(time::local_day_count(kDay - 1, kDay + 1, utc), 2);
  // A clock that runs backwards across midnight still leaves the range its one day.
  const time::OffsetFn backwards = [](int64_t t) { return t < 10 ? int64_t{0} : -kDay; };
  EXPECT_EQ(time::local_day_count(5, 20, backwards), 1);
}

TEST(DayRules, HourlyHeatGivesEachLocalDay24HoursGradedTogether) {
  const auto berlin_summer = fixed_offset(2 * kHourMs);
  // Local midnight of day 1 is 22:00 UTC of day 0.
  const int64_t start = kDay - 2 * kHourMs;
  const int64_t end = start + 2 * kDay;
  const std::vector<heat::HeatPoint> points = {
      {start - 1, 1.0f},                     // before the range
      {start, 0.05f},                        // first local hour of the first day
      {start + 9 * kHourMs + 5, 0.025f},     // 09:00 local, half the weight
      {start + kDay + 23 * kHourMs, 0.05f},  // last hour of the second day
      {start + kDay + 23 * kHourMs, 0.05f},  // twice: the heaviest hour
      {end, 1.0f},                           // after the range
  };
  const auto days = heat::hourly_heat(points, start, end, berlin_summer);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].start_ms, start);
  EXPECT_EQ(days[0].end_ms, start + kDay);
  EXPECT_EQ(days[1].end_ms, end);
  std::vector<uint8_t> first(24, 0), second(24, 0);
  first[0] = 3;  // 1 of 2
  first[9] = 2;  // 0.5 of 2
  second[23] = 5;
  EXPECT_EQ(days[0].hours, first);
  EXPECT_EQ(days[1].hours, second);

  // A range cut mid-day keeps its days as they fall.
  const auto partial =
      heat::hourly_heat(points, start + 9 * kHourMs, start + 10 * kHourMs, berlin_summer);
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0].hours[9], 5);
  EXPECT_TRUE(heat::hourly_heat(points, start, start, berlin_summer).empty());
}

TEST(DayRules, HourlyHeatRefusesMoreDaysThanItsLimit) {
  const auto utc = fixed_offset(0);
  EXPECT_EQ(heat::hourly_heat({}, 0, int64_t{kMaxHeatDays} * kDay, utc).size(), kMaxHeatDays);
  try {
    heat::hourly_heat({}, 0, int64_t{kMaxHeatDays} * kDay + 1, utc);
    ADD_FAILURE() << "expected too many buckets";
  } catch (const CoreError& e) {
    EXPECT_EQ(std::string(e.what()), "the range needs 4104 buckets, more than the limit of 4096");
  }
}

TEST(DayRules, SpanOnScreenAtAMoment) {
  using moment::Visit;
  const std::vector<Visit> visits = {
      {"org.a", "one", 0, 100},
      {"org.b", std::nullopt, 50, std::nullopt},  // open
      {"org.c", "three", 50, 60},                 // same start as the open one, later in the list
      {"org.d", "four", 100, 200},
  };
  struct Case {
    int64_t at;
    std::optional<size_t> shown;
  };
  const std::vector<Case> cases = {
      {-1, std::nullopt}, {0, 0}, {49, 0}, {50, 2}, {59, 2}, {60, 1}, {99, 1}, {100, 3}, {250, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(moment::on_screen(visits, c.at), c.shown) << "at " << c.at;
  EXPECT_EQ(moment::on_screen({}, 0), std::nullopt);
}

TEST(DayRules, VisitsTodayCountTheWindowsSpansSinceMidnight) {
  using moment::Visit;
  const std::vector<Visit> visits = {
      {"org.a", "doc", 90, 120},            // began before midnight
      {"org.a", "doc", 100, 110},           // at midnight
      {"org.a", "doc", 150, std::nullopt},  // open
      {"org.a", "other", 160, 170},        {"org.a", std::nullopt, 170, 180},
      {"org.b", "doc", 180, 190},
  };
  EXPECT_EQ(moment::visits_since(visits, 100, "org.a", "doc"), 2u);
  EXPECT_EQ(moment::visits_since(visits, 100, "org.a", std::nullopt), 1u);
  EXPECT_EQ(moment::visits_since(visits, 100, "org.c", "doc"), 0u);
}

TEST(DayRules, KeptBytesOfAPeriod) {
  using retention::KeptSegment;
  const std::vector<KeptSegment> segments = {{99, 1}, {100, 2}, {150, 4}, {200, 8}, {201, 16}};
  EXPECT_EQ(retention::kept_bytes(segments, 100, 200), 14u);
  EXPECT_EQ(retention::kept_bytes(segments, 100, 100), 2u);
  EXPECT_EQ(retention::kept_bytes(segments, 300, 400), 0u);
  const std::vector<KeptSegment> huge = {{0, std::numeric_limits<uint64_t>::max()}, {1, 5}};
  EXPECT_EQ(retention::kept_bytes(huge, kMin, kMax), std::numeric_limits<uint64_t>::max());
}

TEST(DayRules, AnApplicationWithoutANameShowsAsUnknown) {
  EXPECT_EQ(track::app_display_name(std::nullopt), "Unknown");
  EXPECT_EQ(track::app_display_name(std::string()), "Unknown");
  EXPECT_EQ(track::app_display_name(std::string(" ")), " ");
  EXPECT_EQ(track::app_display_name(std::string("Safari")), "Safari");
}

}  // namespace
}  // namespace tovi::core
