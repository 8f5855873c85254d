/*
 * Tests track_frames, which reads rows inserted straight into frames, with two application rows
 * created up front. A read returns captures in the half-open range [start, end), ordered by
 * capture time and then id. Frames whose application row is missing stay in the result with absent
 * application fields, and change_ratio is converted to float.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "store_test_util.h"

namespace {

using tovi::store::TrackFrameRow;

class TrackFramesTest : public ::testing::Test, protected tovi::store::storetest::StoreFixture {
 protected:
  TrackFramesTest() {
    segment_ = add_segment();
    exec(
        "INSERT INTO apps(id, bundle_id, name) VALUES (1, 'org.mozilla.firefox', 'Firefox'),"
        " (2, 'org.gnome.Terminal', 'Terminal')");
  }

  // Rows straight into `frames`; `app_id` may name no application row (foreign keys are lifted
  // for the insert to reproduce an application row that has gone).
  void frame(int64_t id, int64_t at, const std::string& app_id, const std::string& title_sql,
             const std::string& url_sql, const std::string& ratio_sql = "0.25") {
    // The SQL fragments go in verbatim, so "NULL" stores SQL NULL; turning foreign keys off lets
    // app_id name a missing row.
    exec(
        "PRAGMA foreign_keys = OFF; INSERT INTO frames(id, captured_at, segment_id, pts_ms, "
        "app_id, "
        "window_title, url, change_ratio) VALUES (" +
        std::to_string(id) + ", " + std::to_string(at) + ", " + std::to_string(segment_) + ", 0, " +
        app_id + ", " + title_sql + ", " + url_sql + ", " + ratio_sql +
        "); PRAGMA foreign_keys = ON;");
  }

  std::vector<TrackFrameRow> read(int64_t start, int64_t end) {
    return store().track_frames(start, end);
  }

  int64_t segment_ = 0;
};

TEST_F(TrackFramesTest, ReadsHalfOpenRangeInCaptureOrderThenId) {
  frame(1, 999, "1", "NULL", "NULL");
  frame(5, 2000, "1", "'b'", "'https://example.com'");
  frame(4, 2000, "2", "NULL", "NULL");
  frame(3, 1000, "1", "'a'", "NULL", "1");  // an INTEGER cell read as a ratio
  frame(2, 3000, "1", "NULL", "NULL");

  // Frame 1 at 999 is before the start and frame 2 at 3000 is at the excluded end; frames 4 and 5
  // share 2000 and come in id order.
  auto rows = read(1000, 3000);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0],
            (TrackFrameRow{3, 1000, 1.0f, "org.mozilla.firefox", "Firefox", "a", std::nullopt}));
  EXPECT_EQ(rows[1], (TrackFrameRow{4, 2000, 0.25f, "org.gnome.Terminal", "Terminal", std::nullopt,
                                    std::nullopt}));
  EXPECT_EQ(rows[2], (TrackFrameRow{5, 2000, 0.25f, "org.mozilla.firefox", "Firefox", "b",
                                    "https://example.com"}));

  // An empty range where start equals end returns nothing.
  EXPECT_TRUE(read(1500, 1500).empty());
  EXPECT_TRUE(read(5000, 6000).empty());
}

TEST_F(TrackFramesTest, FrameWithoutApplicationRowIsKeptWithAbsentApplication) {
  frame(1, 10, "NULL", "'t'", "NULL");
  // App id 99 has no row, yet the frame is kept with its URL.
  frame(2, 20, "99", "NULL", "'x.org'");
  auto rows = read(0, 100);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (TrackFrameRow{1, 10, 0.25f, std::nullopt, std::nullopt, "t", std::nullopt}));
  EXPECT_EQ(rows[1],
            (TrackFrameRow{2, 20, 0.25f, std::nullopt, std::nullopt, std::nullopt, "x.org"}));
}

TEST_F(TrackFramesTest, RatioBeyondFloatRangeBecomesInfinity) {
  // 1e300 exceeds the largest float, so it reads as infinity.
  frame(1, 10, "1", "NULL", "NULL", "1e300");
  auto rows = read(0, 100);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].change_ratio, std::numeric_limits<float>::infinity());
}

}  // namespace
