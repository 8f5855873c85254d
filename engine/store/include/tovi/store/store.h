#pragma once
// The storage layer's handle on the database: a writer connection and a query_only reader
// connection to one file, each behind its own lock. Every operation takes exactly one of the
// two locks for its whole duration and never both.
//
// Where each group is implemented:
//   store.cpp            opening, the span bounds learnt at open, read snapshots; checkpointer.cpp
//                        the write-ahead log checkpoints off the writer's path
//   db.cpp               connections, cached statements, transactions
//   schema.cpp           the schema, its migrations and the connections' pragmas
//   insert_frame.cpp     frames: text lines and frame writes (with lines.cpp, layout.cpp,
//                        pack_frame_lines.cpp, frame_text.cpp, writes.cpp)
//   segments.cpp         segments and pending file deletions
//   spans_reminders.cpp  spans and reminders
//   frame_reads.cpp      reads of frames and spans; track_frames.cpp the track's rows
//   search.cpp           search (with search_runs.cpp)
//   erase.cpp            erase of a range, segment and video deletion; retention_writes.cpp;
//                        index_merge.cpp the full-text index kept compact while recording is idle
//   settings_storage.cpp settings rows, excluded applications, storage figures
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "tovi/store/db.h"
#include "tovi/store/erase.h"
#include "tovi/store/error.h"
#include "tovi/store/model.h"
#include "tovi/store/reader.h"
#include "tovi/store/span_bounds.h"
#include "tovi/store/storage_stats.h"
#include "tovi/store/track_rows.h"

namespace tovi::store {

struct FrameDetail;
struct FrameStamp;
struct SpanRow;
struct SearchParams;
struct SearchHit;
enum class SearchPlan : uint8_t;
class Checkpointer;

// A connection behind a mutex. The lock is poisoned only when an unexpected exception (anything
// but StoreError) unwinds through it; every later use then fails at once.
class LockedConnection {
 public:
  template <class F>
  auto with(F&& f) -> decltype(f(std::declval<db::Connection&>())) {
    std::lock_guard lock(mutex_);
    if (poisoned_) throw StoreError::lock_poisoned();
    if (!conn_) throw StoreError::read_only();
    const Active active(activity_);
    try {
      return f(*conn_);
    } catch (const StoreError&) {
      throw;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // Counts every operation's start and end: odd while one holds the lock.
  uint64_t activity() const { return activity_.load(std::memory_order_acquire); }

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

 private:
  struct Active {
    explicit Active(std::atomic<uint64_t>& count) : count_(count) {
      count_.fetch_add(1, std::memory_order_acq_rel);
    }
    ~Active() { count_.fetch_add(1, std::memory_order_acq_rel); }
    Active(const Active&) = delete;
    Active& operator=(const Active&) = delete;
    std::atomic<uint64_t>& count_;
  };

  std::mutex mutex_;
  std::optional<db::Connection> conn_;
  bool poisoned_ = false;
  std::atomic<uint64_t> activity_{0};
};

class Store {
 public:
  // Creates the file's folder and the file when missing, migrates to the latest schema version and
  // opens both connections.
  static std::unique_ptr<Store> open(const std::filesystem::path& path);
  // Opens an existing file for reading only, beside a recorder that may be writing it: no
  // folder or file is created, nothing is migrated, and writes fail with ReadOnly. A schema
  // version other than the latest is refused (OpenDatabase).
  static std::unique_ptr<Store> open_read_only(const std::filesystem::path& path);

  // Stops the background checkpoints after a last one.
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Runs `f(connection)` under the writer lock (ReadOnly when the writer slot is empty). Raw
  // writes to spans cannot be followed, so the span bounds are given up for the store's life.
  // Raw SQL may checkpoint the log itself: background checkpoints stand aside until it returns.
  template <class F>
  auto with_writer(F&& f) {
    span_bounds_.forget();
    return writer_.with([&](db::Connection& c) {
      hold_checkpoints(c);
      return f(c);
    });
  }
  // Runs `f(connection)` under the reader lock.
  template <class F>
  auto with_reader(F&& f) {
    return reader_.with(std::forward<F>(f));
  }

  // Runs `f(reader)` under the reader lock on one snapshot (one read transaction).
  template <class F>
  auto read(F&& f) {
    return reader_.with([&](db::Connection& c) {
      const SpanBounds::View before = span_bounds_.view();
      db::Transaction tx(c);
      begin_snapshot(c);
      Reader reader(c, SpanBounds::merge(before, span_bounds_.view()));
      if constexpr (std::is_void_v<decltype(f(reader))>) {
        f(reader);
        tx.commit();
      } else {
        auto result = f(reader);
        tx.commit();
        return result;
      }
    });
  }

  // Empties the writer slot; later writes fail with "store is read-only", and the file's spans
  // are left to whoever writes it (the span bounds are given up).
  std::optional<db::Connection> take_writer();

  // ---- frames: text lines and frame writes ----
  // Stores one kept frame with its application, text lines, layout and line runs in one
  // transaction; returns the new frame id.
  int64_t insert_frame(const NewFrame& frame);

  // ---- segments and pending file deletions ----
  int64_t begin_segment(const std::string& path, int64_t started_at, uint32_t width,
                        uint32_t height);
  // Sets the end and size (sizes above the largest signed 64-bit value are stored as that value).
  // NotFound "segment" when no row has the id.
  void finish_segment(int64_t id, int64_t ended_at, uint64_t bytes);
  // The unfinished segment that started last (the larger id among equal starts).
  std::optional<SegmentRow> open_segment();
  // Every segment, newest start first (then larger id first).
  std::vector<SegmentRow> segments();
  // Paths of files waiting to be deleted, in ascending binary order.
  std::vector<std::string> pending_unlinks();
  // Dequeues a path whose file is gone; an unknown path is no error.
  void unlink_done(const std::string& path);
  // Start-up repair: in one transaction, ends every unfinished segment at its newest frame's
  // capture time (its own start when it has none) with the size `file_size(path)` gives for its
  // stored path (0 for a NULL path). Returns the segments it finished.
  std::vector<RecoveredSegment> finish_unfinished_segments(
      const std::function<uint64_t(const std::string& stored_path)>& file_size);

  // ---- spans and reminders ----
  int64_t begin_span(const std::string& bundle_id, const std::string& app_name,
                     const std::optional<std::string>& window_title,
                     const std::optional<std::string>& url, int64_t started_at);
  // NotFound "span" when no row has the id; an ended span is ended again.
  void end_span(int64_t id, int64_t ended_at);
  // Start-up repair: ends every open span at the later of its start and the newest capture time
  // of all frames. Returns how many it closed.
  uint64_t close_open_spans();
  int64_t add_reminder(std::optional<int64_t> frame_id, int64_t created_at, int64_t due_at,
                       const std::string& note);
  // Pending reminders with due_at <= now, by due time then id.
  std::vector<ReminderRow> due_reminders(int64_t now);
  // NotFound "reminder" when no row has the id.
  void complete_reminder(int64_t id, int64_t done_at);

  // ---- reads ----
  // Records in "tovi/store/reads.h". Each is one Reader call on a snapshot of its own; see
  // reader.h for what they answer.
  // The frame with its application, segment and text lines (window-title lines left out).
  // NotFound for an unknown id.
  FrameDetail frame_detail(int64_t frame_id);
  // Up to `before` frames just before and `after` just after the frame in (captured_at, id)
  // order, oldest first, the frame itself excluded. NotFound for an unknown id.
  std::vector<FrameStamp> neighbors(int64_t frame_id, uint32_t before, uint32_t after);
  // The frame closest to `at_ms`; on equal distance the earlier one.
  std::optional<FrameStamp> nearest_frame(int64_t at_ms);
  // Frames with start_ms <= captured_at < end_ms in (captured_at, id) order.
  std::vector<FrameStamp> frames_in_range(int64_t start_ms, int64_t end_ms);
  // Spans touching the range (open spans that began before its end included), by (started_at, id).
  std::vector<SpanRow> spans_in_range(int64_t start_ms, int64_t end_ms);
  // The latest closed span of the application with exactly this window title (absent matches
  // absent) that started and ended at or before `at_ms`.
  std::optional<SpanRow> last_span_before(const std::string& bundle_id,
                                          const std::optional<std::string>& window_title,
                                          int64_t at_ms);
  // Every frame with start_ms <= captured_at < end_ms, by capture time then id, with its
  // application (absent when the application row is missing), window title and address.
  std::vector<TrackFrameRow> track_frames(int64_t start_ms, int64_t end_ms);

  // ---- search ----
  // Records in "tovi/store/search.h". Matching frames grouped into moments, newest first.
  std::vector<SearchHit> search(const SearchParams& params);
  // The same with an explicit plan; only the automatic plan is meant for production callers.
  std::vector<SearchHit> search_with_plan(const SearchParams& params, SearchPlan plan);

  // ---- erase and retention ----
  // Erases [start, end): every segment overlapping it is taken whole with its frames (its video
  // queued for deletion), frames captured inside it go, lines no frame shows any more go with
  // their index entries, spans are cut at start and end. Then purges freed pages and the log;
  // a purge failure only makes `purge_complete` false. An empty range touches nothing.
  EraseOutcome erase_range(int64_t start, int64_t end);
  // Deletes a segment with its frames and their orphaned lines and queues its video. Spans stay.
  // NotFound "segment". A purge failure after the commit only makes `purge_complete` false.
  SegmentDeletion delete_segment(int64_t id);
  // Deletes the frames of a segment whose picture lies at or after `written_until` (ms from the
  // segment's start): their video never reached the file. Returns how many went.
  uint64_t drop_unwritten_frames(int64_t segment_id, int64_t written_until);
  // Detaches a segment's video (queued for deletion): path NULL, bytes 0, tier 2. Frames and text
  // stay. Returns the former path. NotFound "segment".
  std::optional<std::string> delete_segment_video(int64_t id);
  // Records the lighter copy that replaced a segment's video: tier 1 and its size. A segment
  // without a video (or already text only) is left as it is. NotFound "segment".
  void mark_segment_reduced(int64_t id, uint64_t bytes);

  // One bounded step of merging the full-text index's segments: at most about `max_pages`
  // pages are written, in one transaction. Returns whether it found work, so a caller may go on
  // until it answers false; a merge left halfway is taken up by the next step. Fewer segments
  // make an erase cheaper: its secure delete looks every erased term up in each of them.
  bool merge_index(int max_pages);

  // ---- settings and storage ----
  // Inserts or replaces one settings row.
  void set_setting(const std::string& key, const std::string& value);
  // Replaces the excluded_apps rows with these bundle identifiers (duplicates collapse).
  void set_excluded_apps(const std::vector<std::string>& bundle_ids);
  // Saves the settings row `key` and replaces the excluded_apps rows with these bundle
  // identifiers, in one transaction.
  void save_settings(const std::string& key, const std::string& value,
                     const std::vector<std::string>& excluded);
  // Every settings row, by key.
  std::map<std::string, std::string> settings();
  // The space figures; `now` (ms since 1970) bounds the last 24 hours.
  StorageStats storage_stats(int64_t now);

  // The span bounds as a reader would take them now.
  SpanBounds::View span_bounds() const { return span_bounds_.view(); }

 private:
  Store();
  // Starts the read transaction's snapshot with a read of the schema.
  static void begin_snapshot(db::Connection& c);
  // Stops a running background checkpoint and starts none until the writer's operation ends.
  static void hold_checkpoints(db::Connection& writer);
  // Learns the span bounds from the table.
  void learn_span_bounds();

  std::filesystem::path path_;
  LockedConnection writer_;
  LockedConnection reader_;
  SpanBounds span_bounds_;
  // Checkpoints the writer's commits from a thread of its own (none for a read-only store).
  std::unique_ptr<Checkpointer> checkpointer_;
};

// "?" repeated `count` times, joined with "," ("" for 0).
std::string placeholders(size_t count);

}  // namespace tovi::store
