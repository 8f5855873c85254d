#include "tovi/core/activity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tovi/core/error.h"
#include "tovi/core/zone.h"

namespace {

using namespace tovi::core::activity;
using tovi::core::CoreError;
using tovi::core::time::OffsetFn;

constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 3'600'000;
constexpr int64_t kDay = 86'400'000;

const OffsetFn kUtc = [](int64_t) { return int64_t{0}; };

Span span(std::string bundle, int64_t s, int64_t e, std::optional<std::string> url = std::nullopt) {
  return Span{std::move(bundle), std::move(url), s, e};
}

void expect_bucket_limit(const std::function<void()>& f, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no bucket-limit error";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.kind(), CoreError::Kind::TooManyBuckets);
    EXPECT_STREQ(e.what(), message);
  }
}

std::vector<int64_t> lengths(const std::vector<ActivityBucket>& buckets) {
  std::vector<int64_t> out;
  for (const auto& b : buckets) out.push_back(b.end - b.start);
  return out;
}

TEST(OwnedPieces, EveryInstantCountsOnceForTheFirstCoveringSpan) {
  const std::vector<Span> spans = {
      span("A", 0, 10),   span("C", 4, 12),   // overlap: C keeps only what follows A
      span("D", 2, 8),                        // inside A: nothing
      span("E", 20, 30),  span("F", 20, 30),  // identical: the earlier one owns it
      span("G", 31, 31),                      // zero length
      span("H", -50, 33),                     // starts first, so it owns everything it covers
  };
  EXPECT_EQ(owned_pieces({spans.data(), 6}, 0, 100),
            (std::vector<Piece>{{0, 10, 0}, {10, 12, 1}, {20, 30, 3}}));
  // Clipping comes before the ordering: every span covering 5 starts there, so the one ending
  // first owns the start and H, which started long before, gets only what the others leave.
  EXPECT_EQ(owned_pieces(spans, 5, 32),
            (std::vector<Piece>{{5, 8, 2}, {8, 10, 0}, {10, 12, 1}, {12, 32, 6}}));
  EXPECT_TRUE(owned_pieces(spans, 40, 90).empty());
  EXPECT_TRUE(owned_pieces(spans, 5, 5).empty());
  EXPECT_TRUE(owned_pieces(spans, 10, 0).empty());
}

TEST(Categorize, HostListsThenApplicationTable) {
  struct Case {
    const char* bundle;
    std::optional<std::string_view> host;
    Category want;
  };
  const std::vector<Case> cases = {
      {"com.google.Chrome", "github.com", Category::Building},
      {"com.google.Chrome", "gist.github.com", Category::Building},
      {"org.mozilla.firefox", "localhost", Category::Building},
      {"org.mozilla.firefox", "127.0.0.1", Category::Building},
      {"com.google.Chrome", "app.slack.com", Category::Talking},
      {"com.apple.Safari", "mail.google.com", Category::Talking},
      {"com.apple.Safari", "example.com", Category::Reading},
      {"com.apple.Safari", "notgithub.com", Category::Reading},  // not a subdomain
      {"com.apple.Safari", "github.com.evil.io", Category::Reading},
      {"com.apple.Safari", "GitHub.com", Category::Reading},  // hosts arrive lower-cased
      {"com.apple.Safari", std::nullopt, Category::Reading},
      {"com.tinyspeck.slackmacgap", "example.com",
       Category::Talking},  // unlisted host: app decides
      {"com.microsoft.VSCode", std::nullopt, Category::Building},
      {"com.apple.Terminal", "zoom.us", Category::Talking},  // a listed host wins
      {"com.unknown.App", std::nullopt, Category::Other},
      {"com.unknown.App", "en.wikipedia.org", Category::Other},
      {"com.microsoft.vscode", std::nullopt, Category::Other},  // letter case counts
      {"COM.APPLE.SAFARI", std::nullopt, Category::Other},
      {"", std::nullopt, Category::Other},
      {"\xFF\xFE", "\xC3", Category::Other},
      // Linux desktop-entry ids of the same applications.
      {"code", std::nullopt, Category::Building},
      {"org.gnome.Terminal", std::nullopt, Category::Building},
      {"firefox-esr", std::nullopt, Category::Reading},
      {"firefox-esr", "github.com", Category::Building},
      {"org.kde.okular", std::nullopt, Category::Reading},
      {"signal-desktop", std::nullopt, Category::Talking},
      {"thunderbird", "example.com", Category::Talking},
      {"exec:mystery", std::nullopt, Category::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(categorize(c.bundle, c.host), c.want)
        << c.bundle << " / " << c.host.value_or("(none)");
  }
}

TEST(Buckets, HourBucketsAlignToTheRangeStart) {
  EXPECT_EQ(hour_buckets(1000, 1000 + 90 * kMinute),
            (std::vector<Interval>{{1000, 1000 + kHour}, {1000 + kHour, 1000 + 90 * kMinute}}));
  EXPECT_TRUE(hour_buckets(5, 5).empty());
  EXPECT_TRUE(hour_buckets(5, 0).empty());
  EXPECT_EQ(hour_buckets(0, 4096 * kHour).size(), 4096u);
  expect_bucket_limit([] { hour_buckets(0, 4096 * kHour + 1); },
                      "the range needs 4097 buckets, more than the limit of 4096");
  EXPECT_THROW(
      hour_buckets(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()),
      CoreError);
}

TEST(Buckets, SeventyTwoHoursIsTheLastHourlyRange) {
  const auto hourly = summarize({}, 0, 72 * kHour, kUtc);
  EXPECT_EQ(hourly.bucket_kind, BucketKind::Hour);
  EXPECT_EQ(hourly.buckets.size(), 72u);

  const auto daily = summarize({}, 0, 72 * kHour + 1, kUtc);
  EXPECT_EQ(daily.bucket_kind, BucketKind::Day);
  EXPECT_EQ(lengths(daily.buckets), (std::vector<int64_t>{kDay, kDay, kDay, 1}));
}

TEST(Buckets, DayBucketsStartAtTheRangeStartAndEndAtLocalMidnights) {
  // UTC+2: local midnight is 22:00 UTC. A range from 12:00 UTC on day 0 to 06:00 UTC on day 5.
  const OffsetFn plus2 = [](int64_t) { return 2 * kHour; };
  const auto buckets = day_buckets(12 * kHour, 5 * kDay + 6 * kHour, plus2);
  ASSERT_EQ(buckets.size(), 6u);
  EXPECT_EQ(buckets.front(), (Interval{12 * kHour, 22 * kHour}));
  for (size_t i = 1; i + 1 < buckets.size(); ++i)
    EXPECT_EQ(buckets[i].end - buckets[i].start, kDay);
  EXPECT_EQ(buckets.back(), (Interval{4 * kDay + 22 * kHour, 5 * kDay + 6 * kHour}));
}

TEST(Buckets, WeekAcrossClockChangesHasOneShortOrLongDay) {
  // +1 h before the change and +2 h after it (and the reverse), the change at 01:00 UTC on day 3.
  const int64_t change = 3 * kDay + kHour;
  const OffsetFn spring = [&](int64_t t) { return t < change ? kHour : 2 * kHour; };
  const OffsetFn autumn = [&](int64_t t) { return t < change ? 2 * kHour : kHour; };
  struct Case {
    const OffsetFn* offset;
    int64_t first_midnight, last_midnight, odd_day;
  };
  for (const Case& c : {Case{&spring, -kHour, 7 * kDay - 2 * kHour, 23 * kHour},
                        Case{&autumn, -2 * kHour, 7 * kDay - kHour, 25 * kHour}}) {
    const auto s = summarize({}, c.first_midnight, c.last_midnight, *c.offset);
    EXPECT_EQ(s.bucket_kind, BucketKind::Day);
    std::vector<int64_t> want(7, kDay);
    want[3] = c.odd_day;
    EXPECT_EQ(lengths(s.buckets), want);
    for (const auto& b : s.buckets) {
      EXPECT_EQ(tovi::core::time::midnight_of(
                    tovi::core::time::local_day_of(b.end - 1, *c.offset) + 1, b.start, *c.offset),
                b.end);
    }
  }
}

TEST(Buckets, RealZoneWeekOfTheSpringChange) {
  const auto berlin = tovi::core::time::zone_offsets("Europe/Berlin");
  ASSERT_TRUE(berlin.has_value());
  const auto monday = tovi::core::time::local_day_of_text("2024-03-25", *berlin);
  const auto next_monday = tovi::core::time::local_day_of_text("2024-04-01", *berlin);
  ASSERT_TRUE(monday && next_monday);
  const auto s = summarize({}, monday->start_ms, next_monday->start_ms, *berlin);
  EXPECT_EQ(lengths(s.buckets),
            (std::vector<int64_t>{kDay, kDay, kDay, kDay, kDay, kDay, 23 * kHour}));
}

TEST(Buckets, DayBucketLimit) {
  EXPECT_EQ(summarize({}, 0, 4096 * kDay, kUtc).buckets.size(), 4096u);
  expect_bucket_limit([] { summarize({}, 0, 4096 * kDay + 1, kUtc); },
                      "the range needs 4097 buckets, more than the limit of 4096");
  expect_bucket_limit([] { summarize({}, std::numeric_limits<int64_t>::min(), 0, kUtc); },
                      "the range needs 106751991168 buckets, more than the limit of 4096");
}

TEST(SplitAcrossBuckets, SpreadsOverEveryOverlappedBucket) {
  std::vector<ActivityBucket> buckets = {{0, 10}, {10, 20}, {20, 30}};
  split_across_buckets(buckets, Category::Talking, 5, 25);
  split_across_buckets(buckets, Category::Other, 20, 20);
  split_across_buckets(buckets, Category::Other, 30, 40);
  split_across_buckets(buckets, Category::Reading, 29, 45);  // counted only up to the last end
  EXPECT_EQ(buckets, (std::vector<ActivityBucket>{
                         {0, 10, 0, 0, 5, 0}, {10, 20, 0, 0, 10, 0}, {20, 30, 0, 1, 5, 0}}));
}

TEST(Ranking, DurationDescendingThenKeyBytes) {
  const TotalsByKey totals = {{"b", 5}, {"ab", 5},  {"a", 5},  {"\xC3\xA9", 5},
                              {"Z", 5}, {"top", 9}, {"low", 1}};
  EXPECT_EQ(sorted_apps(totals),
            (std::vector<AppTotal>{
                {"top", 9}, {"Z", 5}, {"a", 5}, {"ab", 5}, {"b", 5}, {"\xC3\xA9", 5}, {"low", 1}}));
  EXPECT_EQ(sorted_websites({{"y.com", 2}, {"x.com", 2}}),
            (std::vector<SiteTotal>{{"x.com", 2}, {"y.com", 2}}));
}

TEST(Summarize, TotalsCategoriesAppsSitesAndBuckets) {
  const int64_t t0 = 10 * kDay;
  const std::vector<Span> spans = {
      // Before the range start: only the part inside counts.
      span("com.microsoft.VSCode", t0 - kHour, t0 + 30 * kMinute),
      span("org.mozilla.firefox", t0 + 30 * kMinute, t0 + 90 * kMinute, "https://WWW.GitHub.com/x"),
      // Overlaps the browser span's last half hour: gets only what follows it.
      span("com.tinyspeck.slackmacgap", t0 + 60 * kMinute, t0 + 100 * kMinute),
      span("org.mozilla.firefox", t0 + 100 * kMinute, t0 + 130 * kMinute, "news.example.org/a"),
      span("org.mozilla.firefox", t0 + 130 * kMinute, t0 + 140 * kMinute, "file:///tmp/a.pdf"),
      span("\xFF\xFE", t0 + 140 * kMinute, t0 + 150 * kMinute, "https://\xC3\x28.com"),
      // Open span given "now" by the caller, reaching past the range end.
      span("com.unknown", t0 + 170 * kMinute, t0 + 5 * kHour),
  };
  const auto s = summarize(spans, t0, t0 + 3 * kHour, kUtc);

  EXPECT_EQ(s.start, t0);
  EXPECT_EQ(s.end, t0 + 3 * kHour);
  EXPECT_EQ(s.total, 160 * kMinute);
  EXPECT_EQ(s.categories, (std::array<CategoryTotal, 4>{{{Category::Building, 90 * kMinute},
                                                         {Category::Reading, 40 * kMinute},
                                                         {Category::Talking, 10 * kMinute},
                                                         {Category::Other, 20 * kMinute}}}));
  EXPECT_EQ(s.apps, (std::vector<AppTotal>{{"org.mozilla.firefox", 100 * kMinute},
                                           {"com.microsoft.VSCode", 30 * kMinute},
                                           {"com.tinyspeck.slackmacgap", 10 * kMinute},
                                           {"com.unknown", 10 * kMinute},
                                           {"\xFF\xFE", 10 * kMinute}}));
  EXPECT_EQ(s.websites, (std::vector<SiteTotal>{{"github.com", 60 * kMinute},
                                                {"news.example.org", 30 * kMinute},
                                                {"\xC3\x28.com", 10 * kMinute}}));
  EXPECT_EQ(s.bucket_kind, BucketKind::Hour);
  EXPECT_EQ(s.buckets,
            (std::vector<ActivityBucket>{
                {t0, t0 + kHour, 60 * kMinute, 0, 0, 0},
                {t0 + kHour, t0 + 2 * kHour, 30 * kMinute, 20 * kMinute, 10 * kMinute, 0},
                {t0 + 2 * kHour, t0 + 3 * kHour, 0, 20 * kMinute, 0, 20 * kMinute},
            }));
}

TEST(Summarize, NothingToCountGivesZerosNotErrors) {
  const std::vector<Span> spans = {span("a", 0, 10), span("b", 50, 50), span("c", 30, 20)};
  const auto s = summarize(spans, 100, 200, kUtc);
  EXPECT_EQ(s.total, 0);
  for (const auto& c : s.categories) EXPECT_EQ(c.ms, 0);
  EXPECT_EQ(s.categories[3].category, Category::Other);
  EXPECT_TRUE(s.apps.empty());
  EXPECT_TRUE(s.websites.empty());
  EXPECT_EQ(s.buckets.size(), 1u);

  const auto empty = summarize(spans, 5, 5, kUtc);
  EXPECT_TRUE(empty.buckets.empty());
  EXPECT_EQ(empty.total, 0);
}

TEST(Summarize, InvariantsHoldForRandomOverlappingSpans) {
  std::mt19937_64 rng(7);
  const int64_t change = 2 * kDay + 5 * kHour;
  const OffsetFn dst = [&](int64_t t) { return t < change ? kHour : 2 * kHour; };
  const char* apps[] = {"com.apple.Safari", "com.microsoft.VSCode", "us.zoom.xos", "x", "y"};
  const char* urls[] = {"https://github.com/a", "slack.com", "example.org", "file:///x", ""};
  for (int round = 0; round < 200; ++round) {
    const int64_t length = (round % 2 ? 6 * kDay : 20 * kHour);
    const int64_t start = static_cast<int64_t>(rng() % kDay);
    std::vector<Span> spans;
    for (int i = 0; i < 12; ++i) {
      const int64_t s =
          start - kHour + static_cast<int64_t>(rng() % static_cast<uint64_t>(length + 2 * kHour));
      const int64_t e = s + static_cast<int64_t>(rng() % static_cast<uint64_t>(length / 3));
      std::optional<std::string> url;
      if (rng() % 2) url = urls[rng() % 5];
      spans.push_back(span(apps[rng() % 5], s, e, url));
    }
    const auto sum = summarize(spans, start, start + length, dst);
    int64_t by_category = 0, by_app = 0, by_bucket = 0;
    for (const auto& c : sum.categories) by_category += c.ms;
    for (const auto& a : sum.apps) by_app += a.ms;
    for (const auto& b : sum.buckets) {
      for (Category c : kCategories) by_bucket += b.ms(c);
      EXPECT_LE(b.start, b.end);
    }
    EXPECT_EQ(by_category, sum.total);
    EXPECT_EQ(by_app, sum.total);
    EXPECT_EQ(by_bucket, sum.total);
    EXPECT_LE(sum.total, length);
    ASSERT_FALSE(sum.buckets.empty());
    EXPECT_EQ(sum.buckets.front().start, start);
    EXPECT_EQ(sum.buckets.back().end, start + length);
    for (size_t i = 1; i < sum.buckets.size(); ++i)
      EXPECT_EQ(sum.buckets[i].start, sum.buckets[i - 1].end);
    // Pieces never overlap, and together they are the union of the spans inside the range,
    // measured here by merging the clipped intervals.
    const auto pieces = owned_pieces(spans, start, start + length);
    for (size_t i = 1; i < pieces.size(); ++i) EXPECT_LE(pieces[i - 1].end, pieces[i].start);
    std::vector<Interval> clipped;
    for (const auto& sp : spans) {
      const int64_t s = std::max(sp.started_at, start), e = std::min(sp.ended_at, start + length);
      if (s < e) clipped.push_back({s, e});
    }
    std::sort(clipped.begin(), clipped.end(), [](auto& a, auto& b) { return a.start < b.start; });
    int64_t union_ms = 0, reach = std::numeric_limits<int64_t>::min();
    for (const auto& c : clipped) {
      if (c.end <= reach) continue;
      union_ms += c.end - std::max(c.start, reach);
      reach = c.end;
    }
    EXPECT_EQ(union_ms, sum.total);
  }
}

}  // namespace
