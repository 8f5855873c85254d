/*
 * Tests plan, which turns a RetentionPolicy from policy_from and a list of segments into Reduce,
 * DeleteVideo and DeleteSegment actions at a given time. By age, full-quality segments older than
 * the full-quality period are reduced, and video older than that period plus the lighter-copy
 * months goes. A storage limit then deletes the oldest videos until an estimate fits. Segments
 * sharing the newest start are left alone, and actions come oldest first, ties by id.
 */
#include "tovi/core/retention.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace tovi::core::retention {
namespace {

constexpr int64_t day(int64_t d) { return d * time::kDayMs; }

using K = RetentionKind;

// Wraps policy_from with text kept by default, so each case names only the settings it varies.
RetentionPolicy policy(uint32_t full_days, std::optional<uint32_t> months,
                       std::optional<uint32_t> gigabytes,
                       AfterLighterCopy after = AfterLighterCopy::KeepText) {
  return policy_from(full_days, months, gigabytes, after);
}

struct Case {
  std::string name;
  RetentionPolicy policy;
  std::vector<RetentionSegment> segments;  // {id, started_at, bytes, tier}
  int64_t now;
  std::vector<Action> expected;
};

// Tier 0 is full quality, tier 1 a lighter copy and tier 2 text only with no video, as the case
// names show.
std::vector<Case> cases() {
  // Thresholds are strict and three months count as 90 days. In the default case, 7 days plus 1 ms
  // is reduced. 97 days exactly keeps its lighter copy, while 97 days plus 1 ms loses its video,
  // since 8,380,800,000 ms is 97 days.
  const auto keep = policy(7, 3, std::nullopt);
  // With DeleteEverything, segments past the whole period are removed outright, text-only ones
  // included, instead of losing just their video.
  const auto wipe = policy(7, 3, std::nullopt, AfterLighterCopy::DeleteEverything);
  // Day 200: newest on day 199; full segments of days 195, 190, 90 and a text-only one of day 50.
  const std::vector<RetentionSegment> day200 = {
      {5, day(199), 100, 0}, {4, day(195), 100, 0}, {3, day(190), 100, 0},
      {2, day(90), 100, 0},  {1, day(50), 0, 2},
  };
  const int64_t gb = 1'000'000'000;
  // A planned reduction counts at 35 %: 100 MB + 500 MB + 35 % of 600 MB = 810 MB fits under 1 GB.
  // Otherwise the oldest videos go, replacing any Reduce. 100 MB + 3 × 600 MB is 1.9 GB; deleting
  // segment 1 leaves 1.3 GB, and segment 2 as well leaves 0.7 GB.
  return {
      {"no segments", keep, {}, day(200), {}},
      {"a single segment is the newest", policy(0, 0, 0), {{1, 0, 5 * gb, 0}}, day(500), {}},
      {"age pass, keep text", keep, day200, day(200), {{2, K::DeleteVideo}, {3, K::Reduce}}},
      {"age pass, delete everything",
       wipe,
       day200,
       day(200),
       {{1, K::DeleteSegment}, {2, K::DeleteSegment}, {3, K::Reduce}}},
      {"lighter copy kept for ever",
       policy(7, std::nullopt, std::nullopt),
       {{3, day(199), 1, 0}, {2, day(10), 1, 1}, {1, day(9), 1, 0}},
       day(200),
       {{1, K::Reduce}}},
      {"lighter copy of 0 months deletes at once",
       policy(7, 0, std::nullopt),
       {{3, day(199), 1, 0}, {2, day(190), 1, 0}, {1, day(195), 1, 0}},
       day(200),
       {{2, K::DeleteVideo}}},
      {"full quality 0 days",
       policy(0, std::nullopt, std::nullopt),
       {{4, day(200), 1, 0}, {3, day(199), 1, 0}, {2, day(200) - 1, 1, 0}, {1, day(100), 1, 1}},
       day(200),
       {{3, K::Reduce}, {2, K::Reduce}}},
      {"exactly full quality old is not reduced yet",
       keep,
       {{3, day(100), 1, 0}, {2, day(50), 1, 0}, {1, day(50) - 1, 1, 0}},
       day(57),
       {{1, K::Reduce}}},
      {"default settings: reduce after 7 days, video gone after 97",
       policy(7, 3, 20),
       {{4, day(200), 1, 0},
        {3, day(200) - 604'800'001, 1, 0},
        {2, day(200) - 8'380'800'000, 1, 1},
        {1, day(200) - 8'380'800'001, 1, 1}},
       day(200),
       {{1, K::DeleteVideo}, {3, K::Reduce}}},
      {"a start in the future gets nothing",
       keep,
       {{2, day(300), 1, 0}, {1, day(250), 1, 0}},
       day(200),
       {}},
      {"segments sharing the newest start are spared",
       policy(0, 0, 0, AfterLighterCopy::DeleteEverything),
       {{2, day(1), 9 * gb, 0}, {1, day(1), 9 * gb, 0}},
       day(200),
       {}},
      {"limit met after reductions counted at 35 %",
       policy(7, 3, 1),
       {{3, day(199), 100'000'000, 0},
        {2, day(197), 500'000'000, 1},
        {1, day(180), 600'000'000, 0}},
       day(200),
       {{1, K::Reduce}}},
      {"limit deletes the oldest videos until it fits",
       policy(7, 3, 1),
       {{4, day(199), 100'000'000, 0},
        {3, day(198), 600'000'000, 0},
        {2, day(197), 600'000'000, 0},
        {1, day(196), 600'000'000, 0}},
       day(200),
       {{1, K::DeleteVideo}, {2, K::DeleteVideo}}},
      {"limit replaces a planned reduction",
       policy(7, 3, 1),
       {{2, day(199), 100'000'000, 0}, {1, day(150), 4 * gb, 0}},
       day(200),
       {{1, K::DeleteVideo}}},
      {"limit never deletes whole segments",
       policy(7, 3, 1, AfterLighterCopy::DeleteEverything),
       {{2, day(199), 100'000'000, 0}, {1, day(190), 3 * gb, 0}},
       day(200),
       {{1, K::DeleteVideo}}},
      {"no candidate leaves the plan over the limit",
       policy(7, 3, 1),
       {{2, day(199), 2 * gb, 0}, {1, day(198), 0, 2}},
       day(200),
       {}},
      {"equal starts: the smaller id goes first",
       policy(7, 3, 1),
       {{9, day(199), 0, 0}, {7, day(198), 800'000'000, 0}, {5, day(198), 800'000'000, 0}},
       day(200),
       {{5, K::DeleteVideo}}},
  };
}

TEST(RetentionPlan, Cases) {
  for (const auto& c : cases()) {
    EXPECT_EQ(plan(c.policy, c.segments, c.now), c.expected) << c.name;
  }
}

TEST(RetentionPlan, OutputIsOldestFirstWhateverTheInputOrder) {
  const auto p = policy(1, std::nullopt, std::nullopt);
  std::vector<RetentionSegment> segments = {{4, day(10), 1, 0},
                                            {1, day(3), 1, 0},
                                            {9, day(2), 1, 0},
                                            {2, day(3), 1, 0},
                                            {3, day(1), 1, 0}};
  // Segment 4 is newest and gets nothing. The rest are sorted by start, with ids 1 and 2 sharing
  // day 3 in id order.
  const std::vector<Action> expected = {
      {3, K::Reduce}, {9, K::Reduce}, {1, K::Reduce}, {2, K::Reduce}};
  EXPECT_EQ(plan(p, segments, day(20)), expected);
  std::reverse(segments.begin(), segments.end());
  EXPECT_EQ(plan(p, segments, day(20)), expected);
}

TEST(RetentionPlan, ExtremesSaturate) {
  constexpr auto kMax = std::numeric_limits<int64_t>::max();
  constexpr auto kMin = std::numeric_limits<int64_t>::min();
  constexpr auto kU32 = std::numeric_limits<uint32_t>::max();
  const auto p = policy_from(kU32, kU32, kU32, AfterLighterCopy::KeepText);
  // 4294967295 days still fits in int64 milliseconds, while as many months saturate the
  // lighter-copy period at the maximum.
  EXPECT_EQ(p.full_quality_ms, int64_t{kU32} * time::kDayMs);
  EXPECT_EQ(p.lighter_copy_ms, kMax);
  EXPECT_EQ(p.storage_limit_bytes, uint64_t{kU32} * kGigabyte);

  // The oldest possible segment at the latest possible time is old, but never "older than for
  // ever".
  const std::vector<RetentionSegment> segments = {{2, 0, 1, 0}, {1, kMin, 1, 0}};
  EXPECT_EQ(plan(p, segments, kMax), (std::vector<Action>{{1, K::Reduce}}));
  // The estimate saturates rather than wrapping round to a small sum under the limit; the first
  // deletion then takes it to 0.
  const RetentionPolicy tight{
      .full_quality_ms = 0, .lighter_copy_ms = {}, .storage_limit_bytes = 1};
  constexpr auto kHuge = std::numeric_limits<uint64_t>::max();
  // All three are lighter copies with no month limit, so only the storage limit can act; segment 3
  // is newest and spared.
  const std::vector<RetentionSegment> huge = {{3, 10, 0, 1}, {2, 2, kHuge, 1}, {1, 1, kHuge, 1}};
  EXPECT_EQ(plan(tight, huge, 5), (std::vector<Action>{{1, K::DeleteVideo}}));
}

}  // namespace
}  // namespace tovi::core::retention
