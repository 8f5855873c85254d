#include "tovi/core/zone.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core_test_util.h"

namespace tovi::core::time {
namespace {

using test::kHourMs;
using test::utc_ms;
using namespace std::string_literals;

TEST(Zone, AcceptsIanaZonesAndLinks) {
  for (const char* name : {"Europe/Berlin", "America/New_York", "Australia/Sydney", "UTC",
                           "Etc/UTC", "Etc/GMT+5", "US/Eastern", "Asia/Kolkata"}) {
    EXPECT_TRUE(zone_offsets(name)) << name;
  }
}

TEST(Zone, RefusesWhatIsNotAnIanaName) {
  const std::string names[] = {
      "",
      "localtime",
      "posixrules",
      "/usr/share/zoneinfo/Europe/Berlin",
      "posix/Europe/Berlin",
      "right/Europe/Berlin",
      "right/UTC",
      "Europe/../Europe/Berlin",
      "../zoneinfo/UTC",
      "zone.tab",
      "tzdata.zi",
      "Europe/Nowhere",
      "europe/berlin",
      " Europe/Berlin",
      "Europe/Berlin\0"s,
      "Europe/Berlin\0/../UTC"s,
      "Europe/Berl\xFF",
      "\xC3",
  };
  for (const std::string& name : names) {
    EXPECT_FALSE(is_iana_zone_name(name)) << name;
    EXPECT_FALSE(zone_offsets(name)) << name;
  }
}

TEST(Zone, UnknownZoneMessageQuotesAndEscapes) {
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"Mars/Olympus", R"(unknown time zone "Mars/Olympus")"},
      {"", R"(unknown time zone "")"},
      {R"(a"b\c)", R"(unknown time zone "a\"b\\c")"},
      {"x\ny\tz\r\0"s, R"(unknown time zone "x\ny\tz\r\0")"},
      {"\x01\x7f", R"(unknown time zone "\u{1}\u{7f}")"},
      {"Z\xC3\xBCrich", "unknown time zone \"Z\xC3\xBCrich\""},
      {"bad\xFF\xE2\x82", R"(unknown time zone "bad\xff\xe2\x82")"},
  };
  for (const Case& c : cases) EXPECT_EQ(unknown_zone_message(c.name), c.message);
}

TEST(Zone, OffsetsAtKnownInstants) {
  const OffsetFn berlin = *zone_offsets("Europe/Berlin");
  const OffsetFn new_york = *zone_offsets("America/New_York");
  const OffsetFn kolkata = *zone_offsets("Asia/Kolkata");
  EXPECT_EQ(berlin(utc_ms(2024, 1, 15)), kHourMs);
  EXPECT_EQ(berlin(utc_ms(2024, 7, 1)), 2 * kHourMs);
  EXPECT_EQ(new_york(utc_ms(2024, 1, 15)), -5 * kHourMs);
  EXPECT_EQ(kolkata(utc_ms(2024, 1, 15)), 19'800'000);
  // An instant just before 1970 is placed in its own second, not rounded toward zero.
  EXPECT_EQ(berlin(-1), kHourMs);
}

TEST(Zone, OutsideTheCalendarTheOffsetIsZero) {
  const OffsetFn berlin = *zone_offsets("Europe/Berlin");
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(berlin(kMax), 0);
  EXPECT_EQ(berlin(kMin), 0);
  EXPECT_EQ(berlin(utc_ms(32767, 12, 31, 23, 59)), kHourMs);
  EXPECT_EQ(berlin(utc_ms(32767, 12, 31) + 86'400'000), 0);
  EXPECT_EQ(berlin(utc_ms(-32767, 1, 1) - 1), 0);
  EXPECT_NE(berlin(utc_ms(-32767, 1, 1)), 0);
}

// The remembered interval never answers for an instant outside it: walk across a transition
// at millisecond steps, both ways, and compare one long-lived function with fresh ones.
TEST(Zone, CachedIntervalMatchesFreshLookUps) {
  OffsetFn cached = *zone_offsets("Europe/Berlin");
  const auto fresh = [](int64_t t) { return (*zone_offsets("Europe/Berlin"))(t); };
  const int64_t spring = utc_ms(2024, 3, 31, 1);  // 02:00 CET becomes 03:00 CEST

  EXPECT_EQ(cached(spring - 1), kHourMs);
  EXPECT_EQ(cached(spring), 2 * kHourMs);
  EXPECT_EQ(cached(spring - 1), kHourMs);
  EXPECT_EQ(cached(spring - 1000), kHourMs);
  EXPECT_EQ(cached(spring + 999), 2 * kHourMs);

  uint64_t state = 12345;
  for (int i = 0; i < 2000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Instants from 1900 to 2037, with runs of nearby ones as frames would come.
    const int64_t t = i % 4 == 0 ? utc_ms(1900, 1, 1) + static_cast<int64_t>(state >> 22)
                                 : spring + static_cast<int64_t>(state % 7'200'000) - 3'600'000;
    ASSERT_EQ(cached(t), fresh(t)) << t;
  }
}

}  // namespace
}  // namespace tovi::core::time
