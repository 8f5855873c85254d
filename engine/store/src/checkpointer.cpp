#include "checkpointer.h"

#include <algorithm>
#include <utility>

namespace tovi::store {

namespace {

// The pause after a checkpoint before the next one, and the step of the wait for a writer
// operation that purges the log to end.
constexpr auto kPause = std::chrono::milliseconds(20);
constexpr auto kPoll = std::chrono::milliseconds(10);
// SQLite's own default, restored when the writer leaves the store.
constexpr int kDefaultAutoCheckpointPages = 1000;
// The writer connection's client data that names its checkpointer.
constexpr const char* kClientDataKey = "tovi.checkpointer";

}  // namespace

Checkpointer::Checkpointer(db::Connection connection, std::function<uint64_t()> writer_activity)
    : connection_(std::move(connection)), writer_activity_(std::move(writer_activity)) {
  thread_ = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Checkpointer::attach(sqlite3* writer) {
  sqlite3_set_clientdata(writer, kClientDataKey, this, nullptr);
  sqlite3_wal_hook(writer, &Checkpointer::on_commit, this);
}

void Checkpointer::detach(sqlite3* writer) {
  sqlite3_wal_autocheckpoint(writer, kDefaultAutoCheckpointPages);
  sqlite3_set_clientdata(writer, kClientDataKey, nullptr, nullptr);
}

void Checkpointer::stand_aside(sqlite3* writer) {
  if (auto* self = static_cast<Checkpointer*>(sqlite3_get_clientdata(writer, kClientDataKey)))
    self->stand_aside();
}

void Checkpointer::stand_aside() {
  std::unique_lock lock(mutex_);
  held_activity_ = writer_activity_();
  // The interruption takes effect between two copied pages; one sent just before the checkpoint
  // began is lost, so it is sent again until the checkpoint has ended.
  while (running_) {
    sqlite3_interrupt(connection_.raw());
    idle_.wait_for(lock, std::chrono::milliseconds(1));
  }
}

int Checkpointer::on_commit(void* self, sqlite3* writer, const char* schema, int log_pages) {
  static_cast<Checkpointer*>(self)->committed(log_pages);
  // A writer that never pauses long enough for the background to catch up copies the log itself.
  if (log_pages >= kPagesForWriterCheckpoint) {
    sqlite3_wal_checkpoint_v2(writer, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

void Checkpointer::committed(int log_pages) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (commits_ == synced_commits_) {
      oldest_unsynced_ = Clock::now();
      wake = true;
    }
    ++commits_;
    // A log shorter than what was copied of it has started over.
    if (log_pages < copied_pages_) copied_pages_ = 0;
    log_pages_ = log_pages;
    wake = wake || uncopied_pages() >= kPagesForEarlyCheckpoint;
  }
  if (wake) wake_.notify_one();
}

void Checkpointer::run() {
  std::unique_lock lock(mutex_);
  Clock::time_point next_try{};
  while (!stop_) {
    if (synced_commits_ == commits_) {
      wake_.wait(lock, [&] { return stop_ || synced_commits_ != commits_; });
      continue;
    }
    const auto now = Clock::now();
    const auto due =
        std::max(uncopied_pages() >= kPagesForEarlyCheckpoint ? now : oldest_unsynced_ + kSyncDelay,
                 next_try);
    if (now < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    if (writer_activity_() == held_activity_) {
      wake_.wait_for(lock, kPoll);
      continue;
    }
    const uint64_t target = commits_;
    const auto started = Clock::now();
    running_ = true;
    lock.unlock();
    const Result r = checkpoint();
    lock.lock();
    running_ = false;
    idle_.notify_all();
    // SQLite syncs the database file only after a checkpoint that found no commit newer than the
    // ones it copied, which under a steady stream of commits is the writer's own. Syncing what
    // was copied here leaves that one only the last few pages to flush.
    if (r.ok && r.copied_pages > 0 && (r.copied_pages < r.log_pages || commits_ != target)) {
      lock.unlock();
      sync_database();
      lock.lock();
    }
    // No progress (busy, interrupted, or a reader holds the rest): pause before trying again.
    const bool progress = r.ok && r.copied_pages > copied_pages_;
    next_try = progress ? Clock::time_point{} : Clock::now() + kPause;
    if (r.ok) copied_pages_ = std::max(r.copied_pages, 0);
    if (r.ok && r.copied_pages >= r.log_pages) {
      synced_commits_ = target;
      // Commits that came during the checkpoint may not be in it.
      if (commits_ != target) oldest_unsynced_ = started;
    }
  }
  lock.unlock();
  checkpoint();
}

int Checkpointer::uncopied_pages() const { return log_pages_ - copied_pages_; }

Checkpointer::Result Checkpointer::checkpoint() {
  Result r;
  const int rc = sqlite3_wal_checkpoint_v2(connection_.raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                           &r.log_pages, &r.copied_pages);
  // Busy (another checkpoint runs) or interrupted (the writer checkpoints itself): tried again
  // after the pause.
  r.ok = rc == SQLITE_OK;
  return r;
}

void Checkpointer::sync_database() {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(connection_.raw(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
          SQLITE_OK ||
      !file || !file->pMethods) {
    return;
  }
  file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
}

}  // namespace tovi::store
