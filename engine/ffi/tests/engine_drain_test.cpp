/*
 * Tests how the engine drains its queue of files pending deletion. queue inserts a path straight
 * into pending_unlinks through the testing store hook, and INSERT OR IGNORE lets a repeated path
 * collapse into its existing row. The first test seeds relative and absolute file paths, a missing
 * file and directories. It checks that files and missing entries leave the queue, while
 * directories stay queued until they are gone. The second test drops the table and checks that a
 * drain ends without throwing while the count still throws.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "tovi/ffi/engine.h"
#include "tovi_test_util.h"

namespace {

namespace fs = std::filesystem;
using tovi::ffi::Engine;
using namespace tovi::ffi::test;

void queue(Engine& engine, const std::string& path) {
  tovi::ffi::EngineTesting::store(engine).with_writer([&](tovi::store::db::Connection& c) {
    auto st = c.prepare("INSERT OR IGNORE INTO pending_unlinks (path) VALUES (?1)");
    st.bind(1, path);
    st.run();
  });
}

TEST(EngineDrain, RemovesFilesAndKeepsWhatCannotBeRemoved) {
  tovi::test::TempDir tmp;
  tovi::test::TempDir outside;
  auto engine = Engine::open(tmp.path().string());

  struct Case {
    std::string stored;  // as queued
    fs::path file;       // what exists on disk before the drain (empty: nothing)
    bool is_directory;
    bool stays_queued;
  };
  // Relative paths resolve under the data directory and absolute ones are used as given. Only the
  // directory cases stay queued after a drain.
  const std::vector<Case> cases = {
      {"segments/2025/rel.mp4", tmp.path() / "segments/2025/rel.mp4", false, false},
      {(outside.path() / "abs.mp4").string(), outside.path() / "abs.mp4", false, false},
      {"segments/missing.mp4", {}, false, false},
      {"segments/dir.mp4", tmp.path() / "segments/dir.mp4", true, true},
      {(outside.path() / "absdir").string(), outside.path() / "absdir", true, true},
  };
  // An absolute path is deleted there, not under the data directory.
  write_file(tmp.path() / outside.path().relative_path() / "abs.mp4", 3);
  for (const auto& c : cases) {
    if (c.file.empty()) continue;
    if (c.is_directory) {
      fs::create_directories(c.file);
    } else {
      write_file(c.file, 5);
    }
    queue(*engine, c.stored);
  }
  // Both paths are already queued, so the count stays at five, one row per distinct path.
  queue(*engine, "segments/missing.mp4");
  queue(*engine, "segments/2025/rel.mp4");  // queued twice: one entry
  EXPECT_EQ(engine->pending_file_count(), 5u);

  engine->drain_pending_unlinks();
  std::vector<std::string> expected_queue;
  for (const auto& c : cases) {
    if (!c.file.empty()) {
      EXPECT_EQ(fs::exists(c.file), c.is_directory) << c.stored;
    }
    if (c.stays_queued) expected_queue.push_back(c.stored);
  }
  // A file at the absolute path's mirror inside the data directory survives, showing the absolute
  // path was not rebased.
  EXPECT_TRUE(fs::exists(tmp.path() / outside.path().relative_path() / "abs.mp4"));
  std::sort(expected_queue.begin(), expected_queue.end());
  EXPECT_EQ(tovi::ffi::EngineTesting::store(*engine).pending_unlinks(), expected_queue);
  EXPECT_EQ(engine->pending_file_count(), 2u);

  // Still queued on the next drain; dequeued once the obstacle is gone.
  engine->drain_pending_unlinks();
  EXPECT_EQ(engine->pending_file_count(), 2u);
  // With the relative directory gone, the next drain dequeues it, leaving only the absolute
  // directory.
  fs::remove(tmp.path() / "segments/dir.mp4");
  engine->drain_pending_unlinks();
  EXPECT_EQ(tovi::ffi::EngineTesting::store(*engine).pending_unlinks(),
            std::vector<std::string>{(outside.path() / "absdir").string()});
}

TEST(EngineDrain, UnreadableQueueEndsQuietly) {
  tovi::test::TempDir tmp;
  auto engine = Engine::open(tmp.path().string());
  queue(*engine, "segments/x.mp4");
  write_file(tmp.path() / "segments/x.mp4", 1);
  tovi::ffi::EngineTesting::store(*engine).with_writer(
      [](tovi::store::db::Connection& c) { c.exec("DROP TABLE pending_unlinks"); });
  EXPECT_NO_THROW(engine->drain_pending_unlinks());
  // The file survives because the drain could not read the queue.
  EXPECT_TRUE(fs::exists(tmp.path() / "segments/x.mp4"));
  // Unlike the drain, the count reports the missing table as an error.
  EXPECT_THROW(engine->pending_file_count(), tovi::ffi::ToviError);
}

}  // namespace
