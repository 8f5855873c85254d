/*
 * Checks heat_buckets, which splits the half-open range [start, end) into equal buckets and gives
 * each a level from 0 to 5. It also checks Slots, which collects weights by index. The tables fix
 * the rules: a point weighs its ratio over 0.05, capped at 1 and floored at 0. A bucket with no
 * point stays 0, a seen bucket with no weight gets 1, and the heaviest bucket gets 5.
 */
#include "tovi/core/heat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tovi/core/error.h"

namespace {

using tovi::core::CoreError;
using tovi::core::heat::heat_buckets;
using tovi::core::heat::HeatPoint;
using tovi::core::heat::Slots;
using Levels = std::vector<uint8_t>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct LevelCase {
  const char* name;
  std::vector<HeatPoint> points;
  Levels levels;  // over [0, 10) in 5 buckets of 2 ms
};

TEST(HeatBuckets, LevelTable) {
  // The levels in between fit 1 plus the floor of four times the bucket's share of the heaviest.
  // For example, 0.0125 weighs 0.25 and gives 1 + floor(1.0) = 2, while 0.0124 weighs just under
  // 0.25 and gives 1.
  const std::vector<LevelCase> cases = {
      {"no points: nothing seen", {}, {0, 0, 0, 0, 0}},
      {"points outside the range are skipped",
       {{-1, 1.0f}, {10, 1.0f}, {99, 1.0f}},
       {0, 0, 0, 0, 0}},
      {"all ratios zero: seen buckets get 1", {{0, 0.0f}, {5, 0.0f}}, {1, 0, 1, 0, 0}},
      {"0.02 against 0.5: weights 0.4 and 1", {{1, 0.02f}, {9, 0.5f}}, {2, 0, 0, 0, 5}},
      {"two of 0.03 (1.2) outrank one of 0.9 (1)",
       {{2, 0.03f}, {3, 0.03f}, {4, 0.9f}},
       {0, 5, 4, 0, 0}},
      {"quarter, half and three quarters of the maximum",
       {{0, 0.0125f}, {2, 0.025f}, {4, 0.0375f}, {6, 0.05f}, {8, 0.0124f}},
       {2, 3, 4, 5, 1}},
      {"ratios above 0.05 weigh 1, negative ones 0",
       {{0, 7.0f}, {2, 0.05f}, {4, -3.0f}},
       {5, 5, 1, 0, 0}},
      {"non-finite ratios mark seen without weight",
       {{0, kInf}, {2, kNaN}, {4, -kInf}, {6, 0.05f}, {6, kNaN}},
       {1, 1, 1, 5, 0}},
      {"only non-finite ratios", {{0, kNaN}, {9, kInf}}, {1, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(heat_buckets(c.points, 0, 10, 5), c.levels) << c.name;
  }
}

TEST(HeatBuckets, BucketBoundariesFollowExactProportion) {
  // Span 10 in 3 buckets: offsets 0-3, 4-6 and 7-9.
  for (int64_t offset = 0; offset < 10; ++offset) {
    // A point at offset k lands in bucket floor(k * 3 / 10): offset 6 gives 1.8, so bucket 1, and
    // offset 7 gives 2.1, so bucket 2.
    const size_t expected = offset <= 3 ? 0 : offset <= 6 ? 1 : 2;
    const std::vector<HeatPoint> points = {{1000 + offset, 1.0f}};
    Levels levels = heat_buckets(points, 1000, 1010, 3);
    Levels want(3, 0);
    want[expected] = 5;
    EXPECT_EQ(levels, want) << "offset " << offset;
  }
}

TEST(HeatBuckets, EmptyOrInvertedRangeAndZeroBucketsGiveNothing) {
  const std::vector<HeatPoint> points = {{5, 1.0f}};
  EXPECT_TRUE(heat_buckets(points, 5, 5, 10).empty());
  EXPECT_TRUE(heat_buckets(points, 10, 0, 10).empty());
  EXPECT_TRUE(heat_buckets(points, 0, 10, 0).empty());
}

TEST(HeatBuckets, BucketLimit) {
  EXPECT_EQ(heat_buckets({}, 0, 1'000'000, 4096).size(), 4096u);
  // The bucket limit is checked before the empty-range rule, so even the empty range 5..5 throws.
  for (auto [start, end] : {std::pair<int64_t, int64_t>{0, 10}, {5, 5}}) {
    try {
      heat_buckets({}, start, end, 4097);
      FAIL() << "4097 buckets accepted";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), CoreError::Kind::TooManyBuckets);
      EXPECT_STREQ(e.what(), "the range needs 4097 buckets, more than the limit of 4096");
    }
  }
}

TEST(HeatBuckets, WholeSignedRangeSpreadsOverEveryBucket) {
  constexpr int64_t lo = std::numeric_limits<int64_t>::min();
  constexpr int64_t hi = std::numeric_limits<int64_t>::max();
  // The span does not fit in int64. -1 sits at offset 2^63 - 1, just under half of it, and 0 at
  // offset 2^63, just over half, so they land in buckets 1 and 2. The end is exclusive, so hi - 1
  // is the last point that counts.
  const std::vector<HeatPoint> points = {{lo, 1.0f}, {-1, 1.0f}, {0, 1.0f}, {hi - 1, 1.0f}};
  EXPECT_EQ(heat_buckets(points, lo, hi, 4), (Levels{5, 5, 5, 5}));
}

TEST(Slots, IndexOutsideIsIgnoredAndAllZeroWeightsGiveOne) {
  Slots slots(3);
  slots.add(3, 1.0f);
  slots.add(99, 1.0f);
  EXPECT_EQ(slots.levels(), (Levels{0, 0, 0}));
  slots.add(1, 0.0f);
  EXPECT_EQ(slots.levels(), (Levels{0, 1, 0}));
  EXPECT_TRUE(Slots(0).levels().empty());
}

}  // namespace
