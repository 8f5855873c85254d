#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "checkpointer.h"
#include "store_test_util.h"
#include "tovi/store/store.h"

namespace tovi::store {
namespace {

namespace fs = std::filesystem;
using storetest::scalar;
using Clock = std::chrono::steady_clock;

// How many settings rows the database file holds by itself, as a power loss would leave it: a
// copy of the file without its write-ahead log. Nothing while the copy caught the file half
// written.
std::optional<int64_t> settings_in_file(const fs::path& db, const fs::path& scratch) {
  const fs::path copy = scratch / "alone.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy.string() + suffix);
  fs::copy_file(db, copy);
  try {
    auto c = db::Connection::open(copy.string());
    return scalar(c, "SELECT count(*) FROM settings");
  } catch (const StoreError&) {
    return std::nullopt;
  }
}

// Polls `done` every 20 ms until it holds or `limit` has passed.
template <class F>
bool within(Clock::duration limit, F&& done) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The promise, with room for a slow machine to run the checkpoint itself.
constexpr auto kPromised = Checkpointer::kSyncDelay + std::chrono::seconds(4);

TEST(Checkpoints, ACommitReachesTheDatabaseFileWithoutFurtherWrites) {
  tovi::test::TempDir dir;
  const fs::path db = dir.path() / "tovi.sqlite";
  auto store = Store::open(db);
  store->set_setting("first", "1");
  EXPECT_TRUE(within(kPromised, [&] { return settings_in_file(db, dir.path()) == 1; }));
  // Later commits too, and the last one is in the file once the store is released.
  store->set_setting("second", "2");
  EXPECT_TRUE(within(kPromised, [&] { return settings_in_file(db, dir.path()) == 2; }));
  store->set_setting("third", "3");
  store.reset();
  EXPECT_EQ(settings_in_file(db, dir.path()), 3);
}

TEST(Checkpoints, TheLogStaysBoundedThroughABurstOfWrites) {
  storetest::StoreFixture f;
  const fs::path wal = f.path().string() + "-wal";
  // About 250 pages a commit, in one raw writer operation: background checkpoints hold off until
  // it ends, as they never catch up with a writer that does not pause, so only the writer copying
  // the log itself once it is too long keeps it bounded.
  const uintmax_t longest = f.store().with_writer([&](db::Connection& c) {
    uintmax_t most = 0;
    for (int i = 0; i < 100; ++i) {
      c.exec("INSERT INTO settings (key, value) VALUES ('big " + std::to_string(i % 4) +
             "', printf('%.*c', 1000000, char(97 + " + std::to_string(i % 26) +
             "))) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
      most = std::max(most, fs::file_size(wal));
    }
    return most;
  });
  EXPECT_LE(longest, (Checkpointer::kPagesForWriterCheckpoint + 1000u) * (4096u + 24u));
  // Once checkpointed, the next write starts the log over and cuts it back to 4 MiB
  // (journal_size_limit).
  int tick = 0;
  EXPECT_TRUE(within(kPromised,
                     [&] {
                       f.store().set_setting("tick", std::to_string(++tick));
                       return fs::file_size(wal) <= 4'194'304u;
                     }))
      << fs::file_size(wal) << " bytes of log";
}

TEST(Checkpoints, AnEraseStillTruncatesTheLogWhileCheckpointsRun) {
  storetest::StoreFixture f;
  // Each round's erase comes a little later after its writes, before and after a background
  // checkpoint comes due.
  for (int round = 0; round < 6; ++round) {
    const int64_t segment = f.store().begin_segment("segments/a.mp4", round * 100'000, 10, 10);
    for (int i = 0; i < 40; ++i) {
      NewFrame fr;
      fr.captured_at = round * 100'000 + i * 100;
      fr.segment_id = segment;
      fr.bundle_id = "org.example";
      fr.app_name = "Example";
      fr.lines = {NewLine{"round " + std::to_string(round) + " line " + std::to_string(i), 0, 0, 1,
                          1, kSourceRecognition}};
      f.store().insert_frame(fr);
    }
    std::this_thread::sleep_for(Checkpointer::kSyncDelay * (round + 2) / 5);
    EXPECT_TRUE(f.store().delete_segment(segment).purge_complete) << "round " << round;
    EXPECT_EQ(fs::file_size(f.path().string() + "-wal"), 0u);
  }
}

}  // namespace
}  // namespace tovi::store
