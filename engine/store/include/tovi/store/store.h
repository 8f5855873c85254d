#pragma once
// The storage layer's handle on the database: a writer connection and a query_only reader
// connection to one file, each behind its own lock. Every operation takes exactly one of the
// two locks for its whole duration and never both.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "tovi/store/db.h"
#include "tovi/store/error.h"
#include "tovi/store/model.h"
#include "tovi/store/track_rows.h"

namespace tovi::store {

// A connection behind a mutex. The lock is poisoned only when an unexpected exception (anything
// but StoreError) unwinds through it; every later use then fails at once.
class LockedConnection {
 public:
  template <class F>
  auto with(F&& f) -> decltype(f(std::declval<db::Connection&>())) {
    std::lock_guard lock(mutex_);
    if (poisoned_) throw StoreError::lock_poisoned();
    if (!conn_) throw StoreError::read_only();
    try {
      return f(*conn_);
    } catch (const StoreError&) {
      throw;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  void set(db::Connection c) {
    std::lock_guard lock(mutex_);
    conn_ = std::move(c);
  }
  std::optional<db::Connection> take() {
    std::lock_guard lock(mutex_);
    auto c = std::move(conn_);
    conn_.reset();
    return c;
  }
  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<db::Connection> conn_;
  bool poisoned_ = false;
};

class Store {
 public:
  // Creates the file's folder and the file when missing, migrates to schema version 5 and opens
  // both connections.
  static std::unique_ptr<Store> open(const std::filesystem::path& path);

  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Runs `f(connection)` under the writer lock (ReadOnly when the writer slot is empty).
  template <class F>
  auto with_writer(F&& f) {
    return writer_.with(std::forward<F>(f));
  }
  // Runs `f(connection)` under the reader lock.
  template <class F>
  auto with_reader(F&& f) {
    return reader_.with(std::forward<F>(f));
  }

  // Empties the writer slot; later writes fail with "store is read-only".
  std::optional<db::Connection> take_writer() { return writer_.take(); }

  // ---- frames: text lines and frame writes ----
  // Stores one kept frame with its application, text lines, layout and line runs in one
  // transaction; returns the new frame id.
  int64_t insert_frame(const NewFrame& frame);

  // ---- segments and pending file deletions ----

  // ---- spans and reminders ----

  // ---- reads ----
  // Every frame with start_ms <= captured_at < end_ms, by capture time then id, with its
  // application (absent when the application row is missing), window title and address.
  std::vector<TrackFrameRow> track_frames(int64_t start_ms, int64_t end_ms);

  // ---- search ----

  // ---- erase and retention ----

  // ---- settings and storage ----

 private:
  Store() = default;
  std::filesystem::path path_;
  LockedConnection writer_;
  LockedConnection reader_;
};

// "?" repeated `count` times, joined with "," ("" for 0).
std::string placeholders(size_t count);

}  // namespace tovi::store
