#pragma once
// Write-ahead log checkpoints off the writer's path. The writer's own automatic checkpoint would
// run inside the commit that crosses its page threshold, so one write in a few hundred would pay
// for copying the log into the database file. Instead the writer's commits wake a thread of the
// store that runs PASSIVE checkpoints on a connection of its own: they never wait for a reader or
// the writer, and the writer never waits for them.
//
// When it checkpoints: about `kSyncDelay` after a commit, so that no commit stays unsynced for
// much longer, and at once whenever `kPagesForEarlyCheckpoint` pages of the log are not copied
// yet. One that could not copy everything (a reader still reads older pages, or another
// checkpoint runs) is tried again shortly.
//
// The log starts over (and is cut back to the journal size limit) only at a write that finds it
// wholly copied. A writer that never pauses long enough for a checkpoint to catch up between two
// of its commits (a bulk import, a benchmark) would grow it without end, so past
// `kPagesForWriterCheckpoint` pages (64 MiB) the writer copies what is left itself, in its commit,
// as its automatic checkpoint would. The background checkpoints copied and flushed all but the
// last few pages by then.
//
// An erase purges the log with a TRUNCATE checkpoint of its own, which a running checkpoint would
// make busy: when the writer releases free pages for such a purge, the background checkpoint
// stops at once and starts again only after that writer operation ended.
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "tovi/store/db.h"

namespace tovi::store {

class Checkpointer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kSyncDelay = std::chrono::milliseconds(1000);
  static constexpr int kPagesForEarlyCheckpoint = 256;
  // The log size at which the writer checkpoints in its commit after all.
  static constexpr int kPagesForWriterCheckpoint = 16384;

  // `writer_activity` reads the writer lock's activity count: odd while an operation holds it,
  // and different for every operation. Starts the thread, which owns `connection`.
  Checkpointer(db::Connection connection, std::function<uint64_t()> writer_activity);
  // Stops the thread after a last checkpoint and joins it.
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Makes the writer's commits wake the thread, in place of the writer's own automatic
  // checkpoint. `detach` gives the writer its automatic checkpoint back. Both under the writer's
  // lock.
  void attach(sqlite3* writer);
  static void detach(sqlite3* writer);
  // Called by the writer, inside an operation, before it checkpoints the log itself: stops a
  // running background checkpoint and starts none until the operation ends. Nothing without an
  // attached checkpointer.
  static void stand_aside(sqlite3* writer);

 private:
  static int on_commit(void* self, sqlite3* writer, const char* schema, int log_pages);
  void committed(int log_pages);
  void stand_aside();
  void run();
  struct Result {
    bool ok = false;       // neither busy nor interrupted
    int log_pages = 0;     // the log's length
    int copied_pages = 0;  // how much of it is in the database file
  };
  // One PASSIVE checkpoint.
  Result checkpoint();
  // Flushes the database file to disk.
  void sync_database();
  // Pages of the log not yet copied by a checkpoint of this thread.
  int uncopied_pages() const;

  db::Connection connection_;
  std::function<uint64_t()> writer_activity_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the thread's
  std::condition_variable idle_;  // a checkpoint ended
  bool stop_ = false;
  bool running_ = false;  // a checkpoint runs on `connection_`
  // The writer operation (its activity count) during which no checkpoint may start.
  uint64_t held_activity_ = UINT64_MAX;
  uint64_t commits_ = 0;               // commits seen so far
  uint64_t synced_commits_ = 0;        // commits known to be in the database file
  Clock::time_point oldest_unsynced_;  // when the oldest commit not yet synced happened
  int log_pages_ = 0;                  // the log's size after the last commit
  int copied_pages_ = 0;               // how much of it the last checkpoint copied
  std::thread thread_;
};

}  // namespace tovi::store
