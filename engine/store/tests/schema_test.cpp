#include "tovi/store/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "store_test_util.h"
#include "tovi/store/error.h"
#include "tovi/store/layout.h"
#include "tovi/store/store.h"

namespace tovi::store {
namespace {

using storetest::scalar;
using storetest::store_error;
using storetest::stored_layout;
using ::testing::StartsWith;
using RunRow = std::tuple<int64_t, int64_t, int64_t>;

// A raw connection with the writer's options, as the store sets them.
db::Connection raw(const std::filesystem::path& path) {
  auto c = db::Connection::open(path.string());
  schema::apply_writer_pragmas(c);
  return c;
}

std::vector<std::string> schema_objects(db::Connection& c) {
  std::vector<std::string> out;
  // Internal sqlite_ objects are left out, and ordering by the joined type and name makes the list
  // comparable.
  auto st = c.prepare(
      "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY 1");
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::vector<RunRow> runs(db::Connection& c) {
  std::vector<RunRow> out;
  // Ordered by line, then first frame, so expected runs can be written as a fixed list.
  auto st = c.prepare("SELECT line_id, first_frame, last_frame FROM line_runs ORDER BY 1, 2");
  while (st.step()) out.emplace_back(st.int64(0), st.int64(1), st.int64(2));
  return out;
}

std::vector<int64_t> frames_with_layout(db::Connection& c) {
  std::vector<int64_t> out;
  auto st = c.prepare("SELECT frame_id FROM frame_text ORDER BY 1");
  while (st.step()) out.push_back(st.int64(0));
  return out;
}

// A version 4 database: frames 1 to 4 in one segment, lines A (1) and B (2), and the old
// one-row-per-box table. Frame 3 has no boxes.
void make_v4(const std::filesystem::path& path, const std::string& extra_sql = "") {
  auto c = raw(path);
  // On an empty file migrate reports 4 for this target. An ASSERT failure only returns from this
  // helper; the calling test keeps going.
  ASSERT_EQ(schema::migrate(c, 4), 4);
  c.exec(R"sql(
    INSERT INTO segments (id, path, started_at, width, height) VALUES (1, 'segments/a.mp4', 0, 100, 100);
    INSERT INTO frames (id, captured_at, segment_id, pts_ms, change_ratio) VALUES
      (1, 1000, 1, 0, 1.0), (2, 3000, 1, 2000, 0.5), (3, 5000, 1, 4000, 0.5), (4, 7000, 1, 6000, 0.5);
    INSERT INTO text_lines (id, hash, text) VALUES (1, x'0A', 'alpha'), (2, x'0B', 'beta');
    INSERT INTO frame_lines (frame_id, line_id, x, y, w, h, source) VALUES
      (1, 1, 500, 40, 100, 10, 0), (1, 1, 20, 40, 100, 10, 0), (1, 2, 0, 0, 0, 0, 2),
      (2, 1, 20, 40, 100, 10, 0), (2, 2, 7, 9, 11, 13, 7),
      (4, 1, 20, 40, 100, 10, 1);
  )sql");
  // Extra rows are added after the base data, for tests that need a row the migration cannot
  // convert.
  if (!extra_sql.empty()) c.exec(extra_sql);
}

TEST(Schema, FreshFileEndsAtTheLatestVersion) {
  tovi::test::TempDir dir;
  // Two missing directories sit above the file, and open must create both.
  const auto path = dir.path() / "a" / "b" / "tovi.sqlite";
  auto store = Store::open(path);
  EXPECT_TRUE(std::filesystem::exists(path));
  store->with_reader([](db::Connection& c) {
    EXPECT_EQ(schema::user_version(c), 5u);
    EXPECT_EQ(schema_objects(c), (std::vector<std::string>{
                                     "index frames_captured_at",
                                     "index segments_started_at",
                                     "index spans_app_started",
                                     "index spans_started_at",
                                     "table apps",
                                     "table excluded_apps",
                                     "table frame_text",
                                     "table frames",
                                     "table line_runs",
                                     "table marks",
                                     "table pending_unlinks",
                                     "table reminders",
                                     "table segments",
                                     "table settings",
                                     "table spans",
                                     "table text_lines",
                                     "table text_lines_fts",
                                     "table text_lines_fts_config",
                                     "table text_lines_fts_data",
                                     "table text_lines_fts_docsize",
                                     "table text_lines_fts_idx",
                                     "table totals",
                                     "trigger frames_total_ad",
                                     "trigger frames_total_ai",
                                     "trigger segments_total_ad",
                                     "trigger segments_total_ai",
                                     "trigger segments_total_au",
                                     "trigger text_lines_ad",
                                     "trigger text_lines_ai",
                                     "trigger text_lines_au",
                                 }));
    // The reader sees secure delete set for the index, incremental auto vacuum, foreign keys on
    // and query-only mode.
    EXPECT_EQ(scalar(c, "SELECT v FROM text_lines_fts_config WHERE k = 'secure-delete'"), 1);
    EXPECT_EQ(scalar(c, "PRAGMA auto_vacuum"), 2);  // incremental
    EXPECT_EQ(scalar(c, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(scalar(c, "PRAGMA query_only"), 1);
  });
  // Secure delete and write-ahead logging are checked on the writer's connection.
  store->with_writer([](db::Connection& c) {
    EXPECT_EQ(scalar(c, "PRAGMA secure_delete"), 1);
    EXPECT_EQ(scalar(c, "PRAGMA foreign_keys"), 1);
    auto mode = c.prepare("PRAGMA journal_mode");
    mode.step_row();
    EXPECT_EQ(mode.text(0), "wal");
  });
}

TEST(Schema, VersionFourMovesBoxesIntoLayoutsAndRuns) {
  tovi::test::TempDir dir;
  const auto path = dir.path() / "tovi.sqlite";
  make_v4(path);
  auto store = Store::open(path);
  store->with_reader([](db::Connection& c) {
    EXPECT_EQ(schema::user_version(c), 5u);
    // The old per-box table and anything named after it are gone.
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'frame_lines%'"), 0);
    // Frame 3 had no boxes: it ends both runs and gets no layout.
    EXPECT_EQ(runs(c), (std::vector<RunRow>{{1, 1, 2}, {1, 4, 4}, {2, 1, 2}}));
    EXPECT_EQ(frames_with_layout(c), (std::vector<int64_t>{1, 2, 4}));
    EXPECT_EQ(stored_layout(c, 1),
              (std::vector<Placement>{{2, 0, 0, 0, 0, kSourceWindowTitle},
                                      {1, 20, 40, 100, 10, kSourceRecognition},
                                      {1, 500, 40, 100, 10, kSourceRecognition}}));
    // Source 7 is no known source: it reads as text recognition.
    EXPECT_EQ(stored_layout(c, 2),
              (std::vector<Placement>{{2, 7, 9, 11, 13, kSourceRecognition},
                                      {1, 20, 40, 100, 10, kSourceRecognition}}));
    // Source 1 reads as accessibility.
    EXPECT_EQ(stored_layout(c, 4),
              (std::vector<Placement>{{1, 20, 40, 100, 10, kSourceAccessibility}}));
  });
}

TEST(Schema, FailedMigrationKeepsTheOldVersionUntilFixed) {
  tovi::test::TempDir dir;
  const auto path = dir.path() / "tovi.sqlite";
  // An x of 70000 does not fit in 16 bits, so converting frame 3 must fail.
  make_v4(path,
          "INSERT INTO frame_lines (frame_id, line_id, x, y, w, h) VALUES (3, 2, 70000, 5, 5, 5)");
  const auto e = store_error([&] { Store::open(path); });
  EXPECT_EQ(e.kind(), StoreError::Kind::Sqlite);
  // The failure surfaces as a Sqlite error, not InvalidLayout, and its message contains the bad
  // value.
  EXPECT_NE(std::string(e.what()).find("70000"), std::string::npos) << e.what();
  {
    auto c = raw(path);
    // Version 4 remains, all seven old rows are still there and neither new table exists, so the
    // failed migration left nothing half done.
    EXPECT_EQ(schema::user_version(c), 4u);
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM frame_lines"), 7);
    EXPECT_EQ(
        scalar(c, "SELECT count(*) FROM sqlite_master WHERE name IN ('frame_text', 'line_runs')"),
        0);
    c.exec("UPDATE frame_lines SET x = 100 WHERE x = 70000");
  }
  auto store = Store::open(path);
  store->with_reader([](db::Connection& c) {
    EXPECT_EQ(schema::user_version(c), 5u);
    EXPECT_EQ(runs(c), (std::vector<RunRow>{{1, 1, 2}, {1, 4, 4}, {2, 1, 3}}));
  });
}

TEST(Schema, VersionsOutsideTheListAreLeftOrRestarted) {
  tovi::test::TempDir dir;
  // A newer program's file: nothing runs and nothing is created.
  const auto newer = dir.path() / "newer.sqlite";
  // 6 is above the latest known version, 5.
  raw(newer).exec("PRAGMA user_version = 6");
  Store::open(newer)->with_reader([](db::Connection& c) {
    EXPECT_EQ(schema::user_version(c), 6u);
    EXPECT_TRUE(schema_objects(c).empty());
  });
  // A negative version counts as 0: every migration runs.
  const auto negative = dir.path() / "negative.sqlite";
  raw(negative).exec("PRAGMA user_version = -1");
  Store::open(negative)->with_reader([](db::Connection& c) {
    EXPECT_EQ(schema::user_version(c), 5u);
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM sqlite_master WHERE name = 'frame_text'"), 1);
  });
}

// The kept totals come beside version 5, not as a version: a file of version 5 without them (as
// copies of the program that do not keep them write it) gets them, counted, at the next open and
// stays version 5; until then a read-only open counts for itself.
TEST(Schema, AVersionFiveFileGetsItsTotalsAtTheNextOpen) {
  tovi::test::TempDir dir;
  const auto path = dir.path() / "tovi.sqlite";
  {
    auto c = raw(path);
    // migrate alone brings the file to version 5 without the store having added its kept totals.
    ASSERT_EQ(schema::migrate(c), 5);
    c.exec(R"sql(
      INSERT INTO segments (id, path, started_at, width, height, bytes) VALUES
        (1, 'segments/a.mp4', 0, 100, 100, 4000), (2, 'segments/b.mp4', 10, 100, 100, 900);
      INSERT INTO frames (captured_at, segment_id, pts_ms, change_ratio) VALUES
        (1000, 1, 0, 1.0), (3000, 1, 2000, 0.5), (5000, 2, 0, 0.5);
    )sql");
  }
  // Counting gives 3 frames, 2 segments and 4000 + 900 = 4900 video bytes.
  const auto counted = Store::open_read_only(path)->storage_stats(0);
  EXPECT_EQ(counted.frame_count, 3u);
  EXPECT_EQ(counted.segment_count, 2u);
  EXPECT_EQ(counted.video_bytes, 4900u);
  {
    auto store = Store::open(path);
    store->with_reader([](db::Connection& c) {
      EXPECT_EQ(schema::user_version(c), 5u);
      // Packs the three totals into one number: 3 * 1000000 + 2 * 10000 + 4900 = 3024900.
      EXPECT_EQ(scalar(c, "SELECT frames * 1000000 + segments * 10000 + video_bytes FROM totals"),
                3'024'900);
    });
    EXPECT_EQ(store->storage_stats(0), counted);
  }
  auto c = raw(path);
  // keep_totals returns false once the totals are already in place.
  EXPECT_FALSE(schema::keep_totals(c)) << "once is enough";
  // A read-only open now gives the same stats that counting gave.
  EXPECT_EQ(Store::open_read_only(path)->storage_stats(0), counted);
}

TEST(Schema, SecondOpenMigratesNothing) {
  tovi::test::TempDir dir;
  const auto path = dir.path() / "tovi.sqlite";
  Store::open(path);
  // Free pages and a non-empty log: a vacuum or a truncating checkpoint would remove them.
  auto other = raw(path);
  // A 200000-character value spans many pages. Deleting it leaves those pages on the free list and
  // the change in the write-ahead log.
  other.exec("INSERT INTO settings (key, value) VALUES ('big', printf('%.*c', 200000, 'x'))");
  other.exec("DELETE FROM settings");
  const int64_t free_pages = scalar(other, "PRAGMA freelist_count");
  ASSERT_GT(free_pages, 0);

  // Reopening must neither vacuum nor truncate the log, which the other connection checks through
  // the free page count and the log file's size.
  auto store = Store::open(path);
  EXPECT_EQ(scalar(other, "PRAGMA freelist_count"), free_pages);
  EXPECT_GT(std::filesystem::file_size(path.string() + "-wal"), 0u);
  EXPECT_EQ(schema::user_version(other), 5u);
  // migrate reports 0 on a file that is already current.
  EXPECT_EQ(schema::migrate(other), 0);
}

TEST(Store, OpenFailuresNameThePath) {
  tovi::test::TempDir dir;
  // A plain file sits where a directory would need to be.
  std::ofstream(dir.path() / "file") << "x";
  const auto below_file = store_error([&] { Store::open(dir.path() / "file" / "tovi.sqlite"); });
  EXPECT_EQ(below_file.kind(), StoreError::Kind::CreateDirectory);
  EXPECT_THAT(below_file.what(),
              StartsWith("cannot create directory " + (dir.path() / "file").string() + ": "));
  // A directory passed as the database path fails to open, and the message names that path.
  const auto folder = store_error([&] { Store::open(dir.path()); });
  EXPECT_EQ(folder.kind(), StoreError::Kind::OpenDatabase);
  EXPECT_THAT(folder.what(), StartsWith("cannot open database " + dir.path().string() + ": "));
}

// Runs a write that must fail with kind ReadOnly and the fixed message.
void expect_read_only(const std::function<void()>& write) {
  const auto e = store_error(write);
  EXPECT_EQ(e.kind(), StoreError::Kind::ReadOnly);
  EXPECT_STREQ(e.what(), "store is read-only");
}

TEST(Store, WritesNeedTheWriter) {
  storetest::StoreFixture f;
  expect_read_only([&] {
    f.store().with_reader(
        [](db::Connection& c) { c.exec("INSERT INTO settings (key, value) VALUES ('k', 'v')"); });
  });
  // take_writer hands the writer out of the store. After that, writes through the fixture fail as
  // read-only too, and the count of 0 shows that neither insert landed.
  EXPECT_TRUE(f.store().take_writer().has_value());
  expect_read_only([&] { f.exec("INSERT INTO settings (key, value) VALUES ('k', 'v')"); });
  EXPECT_EQ(f.store().with_reader(
                [](db::Connection& c) { return scalar(c, "SELECT count(*) FROM settings"); }),
            0);
}

TEST(Store, OnlyUnexpectedFailuresPoisonALock) {
  storetest::StoreFixture f;
  // A database failure leaves the connection usable.
  EXPECT_THROW(f.exec("SELECT * FROM no_such_table"), StoreError);
  // A StoreError from a bad query leaves the connection usable for the next query.
  EXPECT_EQ(f.count("SELECT count(*) FROM apps"), 0);

  // An exception that is not a StoreError, escaping from with_writer, poisons that lock. Later
  // fixture queries then fail with LockPoisoned, while with_reader still works.
  EXPECT_THROW(f.store().with_writer([](db::Connection&) -> int { throw std::logic_error("bug"); }),
               std::logic_error);
  const auto e = store_error([&] { f.count("SELECT 1"); });
  EXPECT_EQ(e.kind(), StoreError::Kind::LockPoisoned);
  EXPECT_STREQ(e.what(), "store lock poisoned");
  // The reader has its own lock.
  EXPECT_EQ(f.store().with_reader([](db::Connection& c) { return scalar(c, "SELECT 1"); }), 1);
}

TEST(Store, Placeholders) {
  // Joins n question marks with commas, giving an empty string for 0.
  EXPECT_EQ(placeholders(0), "");
  EXPECT_EQ(placeholders(1), "?");
  EXPECT_EQ(placeholders(3), "?,?,?");
}

}  // namespace
}  // namespace tovi::store
