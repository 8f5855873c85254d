/*
 * Tests for three parts of the store: settings rows, the excluded-apps list and the storage
 * statistics, each run on a fresh store from StoreFixture. Settings are read back as a map sorted
 * by key. Excluded apps are read straight from their table on the reader connection. The
 * statistics are checked two ways: against SQLite's own page figures, and against plain COUNT and
 * SUM queries after every kind of write, including raw SQL from a second connection.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "tovi/store/store.h"

namespace tovi::store {
namespace {

class SettingsStorageTest : public ::testing::Test, public storetest::StoreFixture {
 protected:
  // Reads the table itself rather than an API view, so the test sees exactly the rows
  // set_excluded_apps left; ORDER BY makes the result independent of insertion order.
  std::vector<std::string> excluded() {
    return store().with_reader([](db::Connection& c) {
      std::vector<std::string> out;
      auto st = c.prepare("SELECT bundle_id FROM excluded_apps ORDER BY bundle_id");
      while (st.step()) out.push_back(st.text(0));
      return out;
    });
  }
};

TEST_F(SettingsStorageTest, SettingRowsAreUpsertedAndListedByKey) {
  EXPECT_TRUE(store().settings().empty());
  store().set_setting("settings.v1", "{}");
  store().set_setting("a.other", "x");
  // Writing the same key again replaces its value rather than adding a row, so the map holds two
  // keys, with "a.other" sorted before "settings.v1".
  store().set_setting("settings.v1", "{\"is_recording\":false}");
  EXPECT_EQ(store().settings(),
            (std::map<std::string, std::string>{{"a.other", "x"},
                                                {"settings.v1", "{\"is_recording\":false}"}}));
}

TEST_F(SettingsStorageTest, ExcludedAppsAreReplacedAndDuplicatesCollapse) {
  // "org.b" is given twice but yields one row, and ORDER BY puts "org.a" first.
  store().set_excluded_apps({"org.b", "org.a", "org.b"});
  EXPECT_EQ(excluded(), (std::vector<std::string>{"org.a", "org.b"}));
  // Each call replaces the whole list, so the earlier "org.a" and "org.b" are gone.
  store().set_excluded_apps({"org.c"});
  EXPECT_EQ(excluded(), (std::vector<std::string>{"org.c"}));
  store().set_excluded_apps({});
  EXPECT_TRUE(excluded().empty());
}

TEST_F(SettingsStorageTest, StorageStatsOfAnEmptyMemory) {
  const auto s = store().storage_stats(1'000'000'000);
  // The expected database size is page_count times page_size, the size SQLite itself reports.
  const int64_t pages = count("PRAGMA page_count") * count("PRAGMA page_size");
  EXPECT_EQ(s, (StorageStats{.video_bytes = 0,
                             .database_bytes = static_cast<uint64_t>(pages),
                             .segment_count = 0,
                             .frame_count = 0,
                             .line_count = 0,
                             .oldest_ms = std::nullopt,
                             .newest_ms = std::nullopt,
                             .kept_since_bytes = 0}));
  // Even an empty schema occupies pages, so the size is above zero.
  EXPECT_GT(s.database_bytes, 0u);
}

TEST_F(SettingsStorageTest, StorageStatsCountRowsAndTheLastDay) {
  constexpr int64_t kNow = 10'000'000'000;
  constexpr int64_t kDay = 86'400'000;
  // Paths are made unique by the start time; when `bytes` is given the segment is finished one
  // millisecond after its start with that size, otherwise it stays open.
  auto seg = [&](int64_t start, std::optional<uint64_t> bytes) {
    const int64_t id =
        store().begin_segment("segments/" + std::to_string(start) + ".mp4", start, 1, 1);
    if (bytes) store().finish_segment(id, start + 1, *bytes);
    return id;
  };
  const int64_t old = seg(kNow - kDay - 1, 1000);  // one millisecond too early for the last day
  seg(kNow - kDay, 200);                           // exactly 24 hours ago: counts
  seg(kNow - 5, std::nullopt);                     // open: counts with 0 bytes
  const int64_t text_only = seg(kNow - 3 * kDay, 4000);
  store().delete_segment_video(text_only);
  // A raw row with a negative size shows that the byte total is a plain sum.
  exec("INSERT INTO segments (path, started_at, width, height, bytes) VALUES ('neg', 0, 1, 1, -7)");

  NewFrame f;
  f.segment_id = old;
  f.bundle_id = "org.example";
  f.app_name = "Example";
  // Both frames go into `old`; each carries its own line plus "common", so four lines hold three
  // distinct texts.
  for (int64_t at : {kNow - 2 * kDay, kNow - 100}) {
    f.captured_at = at;
    f.lines = {NewLine{"line " + std::to_string(at), 0, 0, 1, 1, kSourceRecognition},
               NewLine{"common", 0, 0, 1, 1, kSourceRecognition}};
    store().insert_frame(f);
  }

  const auto s = store().storage_stats(kNow);
  // 1000 + 200 - 7: the open segment and the text-only one add nothing.
  EXPECT_EQ(s.video_bytes, 1200u - 7u);  // the raw sum; a negative total would read as 0
  // Five rows: old, day-ago, open, text_only and 'neg'.
  EXPECT_EQ(s.segment_count, 5u);
  EXPECT_EQ(s.frame_count, 2u);
  EXPECT_EQ(s.line_count, 3u);
  // Oldest and newest come from frame capture times, not from segments: text_only started three
  // days back, yet the oldest is two days back.
  EXPECT_EQ(s.oldest_ms, kNow - 2 * kDay);
  EXPECT_EQ(s.newest_ms, kNow - 100);
  // Only segments started at or after kNow - kDay count: 200 + 0 from the open one; `old` misses
  // by 1 ms.
  EXPECT_EQ(s.kept_since_bytes, 200u);

  exec("UPDATE segments SET bytes = -5000 WHERE path = 'neg'");
  // 1000 + 200 - 5000 = -3800, so the total reads as 0.
  EXPECT_EQ(store().storage_stats(kNow).video_bytes, 0u);
}

// The figures are read from totals (the full-text index's for the lines, the kept ones for the
// rest); they must stay the tables' own counts through every kind of write, raw writes of another
// copy of the program included.
TEST_F(SettingsStorageTest, CountsFollowEveryWrite) {
  // Checks every stored total against a direct query of its table; `after` names the write under
  // test in any failure message.
  auto expect_counted = [&](const char* after) {
    const auto s = store().storage_stats(0);
    EXPECT_EQ(s.line_count, static_cast<uint64_t>(count("SELECT COUNT(*) FROM text_lines")))
        << after;
    EXPECT_EQ(s.frame_count, static_cast<uint64_t>(count("SELECT COUNT(*) FROM frames"))) << after;
    EXPECT_EQ(s.segment_count, static_cast<uint64_t>(count("SELECT COUNT(*) FROM segments")))
        << after;
    EXPECT_EQ(s.video_bytes,
              static_cast<uint64_t>(count("SELECT COALESCE(SUM(bytes), 0) FROM segments")))
        << after;
  };
  expect_counted("nothing");
  std::vector<int64_t> segments;
  for (int s = 0; s < 6; ++s)
    segments.push_back(
        store().begin_segment("segments/" + std::to_string(s) + ".mp4", s * 100'000, 1, 1));
  NewFrame f;
  f.bundle_id = "org.example";
  f.app_name = "Example";
  // i / 50 spreads the 200 frames over segments 0 to 3 only, 50 each, 1,000 ms apart from the
  // segment's start; "shared" repeats in every frame, each "line k" in three frames and each "only
  // i" in one.
  for (int i = 0; i < 200; ++i) {
    f.segment_id = segments[static_cast<size_t>(i / 50)];
    f.captured_at = (i / 50) * 100'000 + (i % 50) * 1'000;
    f.pts_ms = (i % 50) * 1'000;
    f.lines = {NewLine{"shared", 0, 0, 1, 1, kSourceRecognition},
               NewLine{"line " + std::to_string(i / 3), 0, 1, 1, 1, kSourceRecognition},
               NewLine{"only " + std::to_string(i), 0, 2, 1, 1, kSourceRecognition}};
    store().insert_frame(f);
  }
  expect_counted("inserts");
  for (int s = 0; s < 6; ++s) store().finish_segment(segments[static_cast<size_t>(s)], 1, 1000 + s);
  // Finishing segment 0 a second time replaces 1000 with 5000.
  store().finish_segment(segments[0], 1, 5000);
  expect_counted("finishing segments, one twice");
  store().mark_segment_reduced(segments[4], 300);
  store().delete_segment_video(segments[5]);
  expect_counted("retention's lighter copy and text only");
  // Removes the frames of segment 0 captured from 10,000 to 20,000 ms.
  store().erase_range(10'000, 20'000);
  expect_counted("an erase");
  store().delete_segment(segments[1]);
  expect_counted("a segment deletion");
  store().drop_unwritten_frames(segments[2], 25'000);
  expect_counted("dropping unwritten frames");
  {
    // A second connection writes past the Store, so the totals must follow writes the Store never
    // made; the busy timeout lets it wait for a lock, and the block closes it before the check.
    auto other = db::Connection::open(store().path().string());
    other.set_busy_timeout(5000);
    other.exec(
        "INSERT INTO segments (path, started_at, width, height, bytes) VALUES ('x', 9, 1, 1, 77);"
        "INSERT INTO frames (captured_at, segment_id, pts_ms, change_ratio) "
        "  VALUES (9, last_insert_rowid(), 0, 1.0), (10, last_insert_rowid(), 1, 1.0);"
        "DELETE FROM frames WHERE captured_at = 10;"
        "UPDATE segments SET bytes = bytes * 2;");
  }
  expect_counted("raw writes of another program");
  store().erase_range(0, 1'000'000);
  expect_counted("erasing everything");
  // With no frames left, no text lines remain either.
  EXPECT_EQ(store().storage_stats(0).line_count, 0u);
}

}  // namespace
}  // namespace tovi::store
