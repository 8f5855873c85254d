/*
 * Tests that Engine::open checks the data directory text, turns each failure into a ToviError of a
 * fixed kind with an exact message or a fixed prefix, creates the database and segments folder
 * when they are missing, and repairs what an unclean previous run left behind. Several tests seed
 * the database through prepare_db before any engine opens it, so the repair at open works on those
 * rows. Where the message ends with a system-supplied reason, a try/catch checks only the kind and
 * the prefix; otherwise expect_error checks the exact text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test_util.h"
#include "tovi/ffi/engine.h"
#include "tovi_test_util.h"

namespace {

namespace fs = std::filesystem;
using tovi::ffi::Engine;
using tovi::ffi::FfiSegmentVideo;
using tovi::ffi::ToviError;
using Kind = tovi::ffi::ToviError::Kind;
using namespace tovi::ffi::test;

// Runs SQL on a database before any engine opens it.
void prepare_db(const fs::path& dir, const std::string& sql) {
  // Opening the store directly creates the schema the seeding SQL needs; the handle is released
  // when the function returns, before the engine opens the same file.
  auto store = tovi::store::Store::open(dir / "tovi.sqlite");
  store->with_writer([&](tovi::store::db::Connection& c) { c.exec(sql); });
}

// Blank text, a path that names a regular file and bytes that are not UTF-8 are all rejected as
// InvalidInput before anything is created.
TEST(EngineOpen, RefusesBadDirectoriesWithTheirTexts) {
  tovi::test::TempDir tmp;
  const fs::path file = tmp.path() / "plain";
  write_file(file, 3);

  expect_error([] { Engine::open("   "); }, Kind::InvalidInput, "data directory must not be empty");
  expect_error([] { Engine::open(""); }, Kind::InvalidInput, "data directory must not be empty");
  // An ideographic space, a tab and a newline also count as blank, so the blank check is not
  // limited to ASCII spaces.
  expect_error([] { Engine::open("\u3000\t\n"); }, Kind::InvalidInput,
               "data directory must not be empty");
  expect_error([&] { Engine::open(file.string()); }, Kind::InvalidInput,
               "data directory " + file.string() + " exists and is not a directory");
  // The byte 0xFF never occurs in valid UTF-8, so the directory name is refused before any
  // filesystem call.
  expect_error([&] { Engine::open((tmp.path() / "bad\xff").string()); }, Kind::InvalidInput,
               "data directory is not valid UTF-8");

  // The database's folder cannot be created below a file.
  const fs::path below = file / "sub";
  // The message continues with the system's reason after ": ", so only the kind and the prefix are
  // fixed; ADD_FAILURE fails the test if open returns normally.
  try {
    Engine::open(below.string());
    ADD_FAILURE();
  } catch (const ToviError& e) {
    EXPECT_EQ(e.kind(), Kind::Database);
    EXPECT_THAT(e.message(),
                ::testing::StartsWith("cannot create directory " + below.string() + ": "));
  }
}

TEST(EngineOpen, DatabaseFailuresAreDatabaseErrors) {
  tovi::test::TempDir tmp;
  // A connection that cannot be opened: the database name is taken by a folder.
  fs::create_directories(tmp.path() / "a" / "tovi.sqlite");
  try {
    Engine::open((tmp.path() / "a").string());
    ADD_FAILURE();
  } catch (const ToviError& e) {
    EXPECT_EQ(e.kind(), Kind::Database);
    EXPECT_THAT(e.message(), ::testing::StartsWith("cannot open database " +
                                                   (tmp.path() / "a" / "tovi.sqlite").string()));
  }
  // A file that is no database fails while setting it up.
  write_file(tmp.path() / "b" / "tovi.sqlite", 4096);
  try {
    Engine::open((tmp.path() / "b").string());
    ADD_FAILURE();
  } catch (const ToviError& e) {
    EXPECT_EQ(e.kind(), Kind::Database);
    // Failures reported by SQLite while setting up the database carry the "sqlite: " prefix.
    EXPECT_THAT(e.message(), ::testing::StartsWith("sqlite: "));
  }
}

TEST(EngineOpen, SegmentsFolderThatCannotBeCreatedIsAnIoError) {
  tovi::test::TempDir tmp;
  // A one-byte file named segments blocks the folder, and this failure is reported as Io rather
  // than Database.
  write_file(tmp.path() / "segments", 1);
  try {
    Engine::open(tmp.path().string());
    ADD_FAILURE();
  } catch (const ToviError& e) {
    EXPECT_EQ(e.kind(), Kind::Io);
    EXPECT_THAT(e.message(), ::testing::StartsWith((tmp.path() / "segments").string() + ": "));
    // Requires a non-empty reason after the path and ": ", so the message is longer than the path
    // plus those two characters.
    EXPECT_GT(e.message().size(), (tmp.path() / "segments").string().size() + 2);
  }
}

// Triggers make SQLite abort the repair's UPDATEs; the abort text then reaches the caller behind
// the "sqlite: " prefix.
TEST(EngineOpen, RepairFailuresAreDatabaseErrorsAndLeaveNothingHalfDone) {
  tovi::test::TempDir tmp;
  prepare_db(tmp.path(),
             "INSERT INTO apps (id, bundle_id, name) VALUES (1, 'a', 'A');"
             "INSERT INTO spans (app_id, started_at) VALUES (1, 10);"
             "CREATE TRIGGER no_span_end BEFORE UPDATE ON spans BEGIN SELECT RAISE(ABORT, 'span "
             "refused'); END;");
  expect_error([&] { Engine::open(tmp.path().string()); }, Kind::Database, "sqlite: span refused");

  tovi::test::TempDir tmp2;
  prepare_db(tmp2.path(),
             "INSERT INTO segments (id, path, started_at, width, height) VALUES (1, "
             "'segments/a.mp4', 5, 1, 1),"
             " (2, 'segments/b.mp4', 6, 1, 1);"
             "CREATE TRIGGER no_second BEFORE UPDATE ON segments WHEN old.id = 2 "
             "BEGIN SELECT RAISE(ABORT, 'segment refused'); END;");
  // The trigger lets segment 1 be updated and aborts on segment 2, so the repair fails partway
  // through its work.
  expect_error([&] { Engine::open(tmp2.path().string()); }, Kind::Database,
               "sqlite: segment refused");
  auto store = tovi::store::Store::open(tmp2.path() / "tovi.sqlite");
  // Neither segment has ended_at afterwards, so the update already made to segment 1 was rolled
  // back together with the failed one.
  for (const auto& s : store->segments()) EXPECT_FALSE(s.ended_at) << s.id;
}

TEST(EngineOpen, CreatesWhatIsMissingAndKeepsTheTextAsPassed) {
  tovi::test::TempDir tmp;
  // The trailing space is part of the directory name and is not trimmed.
  const std::string dir = (tmp.path() / "new" / "data").string() + " ";
  auto engine = Engine::open(dir);
  EXPECT_EQ(engine->data_dir(), dir);
  EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / "tovi.sqlite"));
  EXPECT_TRUE(fs::is_directory(fs::path(dir) / "segments"));
  // The path without the trailing space was never created, so the text was used exactly as passed.
  EXPECT_FALSE(fs::exists(tmp.path() / "new" / "data"));
  EXPECT_TRUE(engine->recovered_segments().empty());
  EXPECT_EQ(engine->pending_file_count(), 0u);
}

// An unclean previous run: an open span, unfinished segments (one whose 1,000-byte file exists,
// one without frames whose file is missing, one without a path) and queued deletions of a real
// file, an absolute file, a missing file and a directory.
TEST(EngineOpen, RepairsAnUncleanEnd) {
  tovi::test::TempDir tmp;
  const fs::path dir = tmp.path();
  tovi::test::TempDir elsewhere;
  const fs::path absolute_file = elsewhere.path() / "old.mp4";
  write_file(dir / "segments" / "2025" / "a.mp4", 1000);
  write_file(dir / "segments" / "2025" / "gone.mp4", 10);
  write_file(absolute_file, 10);
  // A directory whose name looks like a video file, queued for deletion like the files.
  fs::create_directories(dir / "segments" / "2026" / "folder.mp4");
  prepare_db(dir,
             "INSERT INTO apps (id, bundle_id, name) VALUES (1, 'a', 'A');"
             "INSERT INTO segments (id, path, started_at, width, height) VALUES"
             " (1, 'segments/2025/a.mp4', 1000, 8, 8),"
             " (2, 'segments/2025/missing.mp4', 7000, 8, 8),"
             " (3, NULL, 8000, 8, 8);"
             "INSERT INTO segments (id, path, started_at, ended_at, width, height, bytes) VALUES"
             " (4, 'segments/old.mp4', 10, 20, 8, 8, 5);"
             "INSERT INTO frames (captured_at, segment_id, pts_ms, change_ratio) VALUES"
             " (2000, 1, 0, 1.0), (6000, 1, 4000, 0.5), (15, 4, 0, 1.0);"
             "INSERT INTO spans (id, app_id, started_at) VALUES (1, 1, 1500), (2, 1, 9000);"
             "INSERT INTO spans (id, app_id, started_at, ended_at) VALUES (3, 1, 100, 200);"
             "INSERT INTO pending_unlinks (path) VALUES ('segments/2025/gone.mp4'), "
             "('segments/2025/never.mp4'),"
             " ('segments/2026/folder.mp4'), ('" +
                 absolute_file.string() + "');");

  // The repair runs inside open. Span 1 (start 1500) ends at the newest frame, 6000. Segment 1
  // ends at its own newest frame, 6000, with the file size 1000. Segment 2 has no frames, so it
  // ends at its start, 7000, with 0 bytes because its file is missing.
  auto engine = Engine::open(dir.string());

  // Spans: the newest frame time, but never before the span's own start.
  EXPECT_EQ(query_int(*engine, "SELECT ended_at FROM spans WHERE id = 1"), 6000);
  // Span 2 starts at 9000, after the newest frame at 6000, so its end is raised to its own start.
  EXPECT_EQ(query_int(*engine, "SELECT ended_at FROM spans WHERE id = 2"), 9000);
  EXPECT_EQ(query_int(*engine, "SELECT ended_at FROM spans WHERE id = 3"), 200);
  // Segments: the newest own frame (else the start), the file's size (0 when missing).
  EXPECT_EQ(query_int(*engine, "SELECT ended_at FROM segments WHERE id = 1"), 6000);
  EXPECT_EQ(query_int(*engine, "SELECT bytes FROM segments WHERE id = 1"), 1000);
  EXPECT_EQ(query_int(*engine, "SELECT ended_at FROM segments WHERE id = 2"), 7000);
  EXPECT_EQ(query_int(*engine, "SELECT bytes FROM segments WHERE id = 2"), 0);
  EXPECT_EQ(query_int(*engine, "SELECT ended_at FROM segments WHERE id = 3"), 8000);
  // Segment 4 already had an end, so the repair leaves its end of 20 and its 5 bytes untouched.
  EXPECT_EQ(query_int(*engine, "SELECT ended_at FROM segments WHERE id = 4"), 20);
  EXPECT_EQ(query_int(*engine, "SELECT bytes FROM segments WHERE id = 4"), 5);

  // The recovered list leaves out the segment without a path and is the same on every call.
  const auto recovered = engine->recovered_segments();
  // Relative paths come back joined under the data directory.
  EXPECT_THAT(recovered, ::testing::UnorderedElementsAre(
                             FfiSegmentVideo{1, (dir / "segments/2025/a.mp4").string()},
                             FfiSegmentVideo{2, (dir / "segments/2025/missing.mp4").string()}));
  // Repeated calls give the same list, so reading it does not clear it.
  EXPECT_EQ(engine->recovered_segments(), recovered);
  EXPECT_EQ(engine->recovered_segments(), recovered);

  // The drain: files gone or missing are dequeued; the directory stays, queued.
  EXPECT_FALSE(fs::exists(dir / "segments/2025/gone.mp4"));
  EXPECT_FALSE(fs::exists(absolute_file));
  EXPECT_TRUE(fs::is_directory(dir / "segments/2026/folder.mp4"));
  EXPECT_TRUE(fs::exists(dir / "segments/2025/a.mp4"));
  // The deleted file, the absolute file and the never-existing file are dequeued; only the
  // directory, which was not removed, stays queued.
  EXPECT_EQ(engine->pending_file_count(), 1u);
  EXPECT_EQ(query_text(*engine, "SELECT path FROM pending_unlinks"), "segments/2026/folder.mp4");

  // A second open of the repaired database has nothing left to recover.
  engine.reset();
  auto again = Engine::open(dir.string());
  EXPECT_TRUE(again->recovered_segments().empty());
  EXPECT_EQ(again->pending_file_count(), 1u);
}

// Finished segments are returned by ascending start, with the two that start at 200 returned as 1
// before 4. Segment 3, which has no path, and the still-open segment are left out. An absolute
// path is returned as stored, and relative paths are joined under the data directory.
TEST(EngineOpen, FinishedSegmentVideosAreOldestFirstWithAPath) {
  tovi::test::TempDir tmp;
  prepare_db(tmp.path(),
             "INSERT INTO segments (id, path, started_at, ended_at, width, height) VALUES"
             " (1, 'segments/b.mp4', 200, 300, 1, 1), (2, '/abs/a.mp4', 100, 150, 1, 1),"
             " (3, NULL, 50, 60, 1, 1), (4, 'segments/c.mp4', 200, 250, 1, 1);");
  auto engine = Engine::open(tmp.path().string());
  const int64_t open_id = engine->begin_segment("segments/open.mp4", 500, 1, 1);
  // Confirms the open segment is a new row beyond the four seeded ones.
  ASSERT_GT(open_id, 4);
  EXPECT_THAT(engine->finished_segment_videos(),
              ::testing::ElementsAre(FfiSegmentVideo{2, "/abs/a.mp4"},
                                     FfiSegmentVideo{1, (tmp.path() / "segments/b.mp4").string()},
                                     FfiSegmentVideo{4, (tmp.path() / "segments/c.mp4").string()}));
}

}  // namespace
