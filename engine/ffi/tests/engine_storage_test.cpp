#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tovi/core/time.h"
#include "tovi/ffi/settings.h"
#include "tovi/ffi/storage.h"
#include "upkeep_test_util.h"

namespace tovi::ffi::test {
namespace {

constexpr int64_t kDay = core::time::kDayMs;
constexpr int64_t kHour = 3'600'000;

TEST(StorageFigures, AveragePerDayAndLimit) {
  constexpr int64_t kNow = 1'000 * kDay;
  struct Case {
    std::optional<int64_t> oldest;
    uint64_t video, database;
    std::optional<uint32_t> limit_gb;
    uint64_t used, average;
    std::optional<uint64_t> limit_bytes;
  };
  constexpr auto kMax = std::numeric_limits<uint64_t>::max();
  const std::vector<Case> cases = {
      {std::nullopt, 0, 4096, 20, 4096, 0, 20'000'000'000},
      {kNow - 12 * kHour, 900, 100, std::nullopt, 1000, 1000, std::nullopt},  // 0 whole days
      {kNow - 36 * kHour, 900, 100, 1, 1000, 1000, 1'000'000'000},            // 1 whole day
      {kNow - 3 * kDay - kHour, 900, 99, 0, 999, 333, 0},                     // 3 whole days
      {kNow - 10 * kDay, 999'990'000, 10'000, 20, 1'000'000'000, 100'000'000, 20'000'000'000},
      {kNow + kDay, 900, 100, std::nullopt, 1000, 1000, std::nullopt},  // clock moved back
      // Saturation: the total and the age at their limits.
      {std::numeric_limits<int64_t>::min(), kMax, 5, 4294967295u, kMax,
       kMax / (std::numeric_limits<int64_t>::max() / kDay), uint64_t{4294967295u} * 1'000'000'000},
  };
  for (const auto& c : cases) {
    store::StorageStats stats{.video_bytes = c.video,
                              .database_bytes = c.database,
                              .segment_count = 3,
                              .frame_count = 4,
                              .line_count = 5,
                              .oldest_ms = c.oldest,
                              .newest_ms = c.oldest ? std::optional<int64_t>(kNow) : std::nullopt,
                              .kept_since_bytes = 6};
    const auto r = storage_figures(stats, c.limit_gb, kNow);
    EXPECT_EQ(r, (FfiStorage{c.used, c.video, c.database, 4, 3, 5, stats.oldest_ms, stats.newest_ms,
                             c.average, 6, c.limit_bytes}))
        << c.used << " " << c.average;
  }
}

using EngineStorage = EngineUpkeep;

TEST_F(EngineStorage, FiguresFromTheStoreAndTheSettings) {
  const auto empty = engine->storage();
  EXPECT_EQ(empty.used_bytes, empty.database_bytes);
  EXPECT_GT(empty.database_bytes, 0u);
  EXPECT_EQ(
      empty.frame_count + empty.segment_count + empty.unique_line_count + empty.kept_last24h_bytes,
      0u);
  EXPECT_FALSE(empty.oldest_ms);
  EXPECT_EQ(empty.average_per_day_bytes, 0u);
  EXPECT_EQ(empty.limit_bytes, 20'000'000'000u);

  const int64_t now = core::time::now_ms();
  const int64_t s = segment("segments/a.mp4", now - 1000, now, 5000);
  frame(s, now - 500, {"one", "two"});
  FfiSettings settings = settings::defaults();
  settings.storage_limit_gigabytes = std::nullopt;
  engine->update_settings(settings);

  const auto r = engine->storage();
  EXPECT_EQ(r.video_bytes, 5000u);
  EXPECT_EQ(r.used_bytes, 5000u + r.database_bytes);
  EXPECT_EQ(r.average_per_day_bytes, r.used_bytes);
  EXPECT_EQ(r.frame_count, 1u);
  EXPECT_EQ(r.segment_count, 1u);
  EXPECT_EQ(r.unique_line_count, 2u);
  EXPECT_EQ(r.oldest_ms, now - 500);
  EXPECT_EQ(r.kept_last24h_bytes, 5000u);
  EXPECT_FALSE(r.limit_bytes);
}

}  // namespace
}  // namespace tovi::ffi::test
