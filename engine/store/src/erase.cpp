// Erase of a time range, segment deletion and the drop of frames whose pictures never reached
// their video, all through the staging tables of the writer connection.
#include "tovi/store/erase.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "columns.h"
#include "segment_detach.h"
#include "tovi/core/checked.h"
#include "tovi/store/frame_text.h"
#include "tovi/store/schema.h"
#include "tovi/store/store.h"

namespace tovi::store {

namespace detach {

std::optional<std::string> queue_segment_video(db::Connection& c, int64_t segment_id) {
  auto st = c.cached("SELECT path FROM segments WHERE id = ?1");
  st.bind(1, segment_id);
  if (!st.step()) throw StoreError::not_found("segment", segment_id);
  auto path = columns::opt_text(st, 0);
  st.reset();
  if (path) {
    auto queue = c.cached("INSERT OR IGNORE INTO pending_unlinks (path) VALUES (?1)");
    queue.bind(1, *path);
    queue.run();
  }
  return path;
}

}  // namespace detach

namespace erase {

namespace {

// The store's normal busy timeout, and the short one the checkpoint uses so that a reader
// holding a snapshot never blocks the caller for long.
constexpr int kNormalBusyTimeoutMs = 5000;
constexpr int kCheckpointBusyTimeoutMs = 100;
constexpr int kCheckpointAttempts = 3;
constexpr auto kCheckpointPause = std::chrono::milliseconds(20);

void checkpoint_truncate(db::Connection& c) {
  for (int attempt = 1;; ++attempt) {
    auto st = c.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    st.step_row();
    if (st.int64(0) == 0) return;
    if (attempt == kCheckpointAttempts) throw StoreError::checkpoint_busy();
    std::this_thread::sleep_for(kCheckpointPause);
  }
}

}  // namespace

void reset_staging(db::Connection& c, bool with_segments) {
  c.exec(
      "CREATE TEMP TABLE IF NOT EXISTS erased_frames (id INTEGER PRIMARY KEY);"
      "CREATE TEMP TABLE IF NOT EXISTS erased_lines (id INTEGER PRIMARY KEY);"
      "CREATE TEMP TABLE IF NOT EXISTS erased_runs (line_id INTEGER NOT NULL, "
      "first_frame INTEGER NOT NULL, PRIMARY KEY (line_id, first_frame)) WITHOUT ROWID;"
      "DELETE FROM temp.erased_frames;"
      "DELETE FROM temp.erased_lines;"
      "DELETE FROM temp.erased_runs;");
  if (with_segments) {
    c.exec(
        "CREATE TEMP TABLE IF NOT EXISTS erased_segments (id INTEGER PRIMARY KEY, path TEXT, "
        "started_at INTEGER NOT NULL, ended_at INTEGER);"
        "DELETE FROM temp.erased_segments;");
  }
}

std::vector<ErasedSegment> erased_segments(db::Connection& c) {
  auto st = c.cached(
      "SELECT path, started_at, ended_at FROM erased_segments ORDER BY started_at ASC, id ASC");
  std::vector<ErasedSegment> out;
  while (st.step())
    out.push_back({columns::opt_text(st, 0), columns::i64(st, 1), columns::opt_i64(st, 2)});
  return out;
}

uint64_t delete_staged_frames(db::Connection& c) {
  std::vector<int64_t> ids;
  {
    auto st = c.cached("SELECT id FROM erased_frames");
    while (st.step()) ids.push_back(st.int64(0));
  }
  // The lines the staged frames show, title lines included.
  for (const auto& [frame_id, placements] : frame_text::layouts(c, ids)) {
    for (const Placement& p : placements) {
      auto st = c.cached("INSERT OR IGNORE INTO erased_lines (id) VALUES (?1)");
      st.bind(1, p.line_id);
      st.run();
    }
  }

  // What the foreign keys would do for the frames, done here so that it also holds when the
  // caller runs without them (an erase does): layouts go, reminders and marks lose their frame.
  c.cached("DELETE FROM frame_text WHERE frame_id IN (SELECT id FROM erased_frames)").run();
  c.cached("UPDATE reminders SET frame_id = NULL WHERE frame_id IN (SELECT id FROM erased_frames)")
      .run();
  c.cached("UPDATE marks SET frame_id = NULL WHERE frame_id IN (SELECT id FROM erased_frames)")
      .run();
  c.cached("DELETE FROM frames WHERE id IN (SELECT id FROM erased_frames)").run();
  const auto removed = static_cast<uint64_t>(c.changes());
  if (ids.empty()) return removed;

  // Runs left without any frame go; the others shrink to their first and last surviving frame.
  // A gap cut into a run stays inside it: reads skip frames that no longer exist.
  //
  // A line seen all year has runs all year, so only the runs that can hold a deleted frame are
  // looked at. A line's runs never overlap (each frame is in at most one run of a line), so these
  // are its runs that start inside [first deleted id, last deleted id] and the one run that starts
  // last before it. Every other run keeps its bounds, which are frames that still exist.
  const auto [lowest, highest] = std::minmax_element(ids.begin(), ids.end());
  c.cached(
       "INSERT OR IGNORE INTO erased_runs (line_id, first_frame) "
       "SELECT r.line_id, r.first_frame FROM erased_lines e CROSS JOIN line_runs r "
       "WHERE r.line_id = e.id AND r.first_frame <= ?2 AND r.first_frame >= "
       "COALESCE((SELECT MAX(p.first_frame) FROM line_runs p "
       "WHERE p.line_id = e.id AND p.first_frame < ?1), ?1)")
      .bind(1, *lowest)
      .bind(2, *highest)
      .run();
  c.cached(
       "DELETE FROM line_runs WHERE (line_id, first_frame) IN "
       "(SELECT line_id, first_frame FROM erased_runs) AND NOT EXISTS "
       "(SELECT 1 FROM frames f WHERE f.id BETWEEN line_runs.first_frame AND line_runs.last_frame)")
      .run();
  c.cached(
       "UPDATE line_runs SET "
       "first_frame = (SELECT MIN(f.id) FROM frames f WHERE f.id BETWEEN line_runs.first_frame AND "
       "line_runs.last_frame), "
       "last_frame = (SELECT MAX(f.id) FROM frames f WHERE f.id BETWEEN line_runs.first_frame AND "
       "line_runs.last_frame) "
       "WHERE (line_id, first_frame) IN (SELECT line_id, first_frame FROM erased_runs)")
      .run();
  // The delete trigger takes each orphaned line out of the full-text index; its secure-delete
  // option overwrites the terms instead of leaving them in free pages.
  c.cached(
       "DELETE FROM text_lines WHERE id IN (SELECT id FROM erased_lines) AND "
       "NOT EXISTS (SELECT 1 FROM line_runs r WHERE r.line_id = text_lines.id)")
      .run();
  return removed;
}

void erase_spans(db::Connection& c, int64_t start, int64_t end) {
  auto run = [&](const char* sql) {
    auto st = c.cached(sql);
    st.bind(1, start).bind(2, end);
    st.run();
  };
  // A span covering the whole range: the part before it becomes a new row, the row itself the
  // part after it (keeping its id and its end, open or not).
  run("INSERT INTO spans (app_id, window_title, url, started_at, ended_at) "
      "SELECT app_id, window_title, url, started_at, ?1 FROM spans "
      "WHERE started_at < ?1 AND (ended_at IS NULL OR ended_at > ?2)");
  run("UPDATE spans SET started_at = ?2 WHERE started_at < ?1 AND (ended_at IS NULL OR ended_at > "
      "?2)");
  run("DELETE FROM spans WHERE started_at >= ?1 AND started_at < ?2 AND ended_at IS NOT NULL AND "
      "ended_at <= ?2");
  run("UPDATE spans SET ended_at = ?1 WHERE started_at < ?1 AND ended_at IS NOT NULL AND ended_at "
      "> ?1 AND "
      "ended_at <= ?2");
  run("UPDATE spans SET started_at = ?2 WHERE started_at >= ?1 AND started_at < ?2 AND "
      "(ended_at IS NULL OR ended_at > ?2)");
}

void purge_deleted_pages(db::Connection& c) {
  schema::release_free_pages(c);
  c.set_busy_timeout(kCheckpointBusyTimeoutMs);
  std::optional<StoreError> failure;
  try {
    checkpoint_truncate(c);
  } catch (const StoreError& e) {
    failure = e;
  }
  c.set_busy_timeout(kNormalBusyTimeoutMs);
  if (failure) throw *failure;
}

}  // namespace erase

namespace {

// Runs `body` with the connection's foreign-key checks off, and turns them on again whatever
// happens. Deleting a segment row makes SQLite look for frames still pointing at it, and nothing
// indexes frames.segment_id: a pass over every frame for each segment, seconds at a year of
// history. An erase deletes the frames of every segment it takes before the segment rows and
// does the frames' own cascades itself, so it needs no check. The setting only changes outside
// a transaction: when it cannot be turned on again, the writer must not be used any more.
template <class F>
auto without_foreign_keys(db::Connection& c, F&& body) {
  auto restore = [&] {
    c.pragma("foreign_keys", "ON");
    auto st = c.prepare("PRAGMA foreign_keys");
    if (!st.step() || st.int64(0) != 1)
      throw std::logic_error("foreign keys stayed off after an erase");
  };
  c.pragma("foreign_keys", "OFF");
  try {
    auto result = body();
    restore();
    return result;
  } catch (...) {
    restore();
    throw;
  }
}

// The full-text index's secure delete looks every erased term up in each segment of the index
// and reads the same pages again and again, more of them than the writer's default cache holds.
// An erase reads through a larger cache, given back when it ends.
constexpr const char* kEraseCacheKib = "-65536";

class LargerCache {
 public:
  explicit LargerCache(db::Connection& c) : c_(c) {
    auto st = c.prepare("PRAGMA cache_size");
    st.step_row();
    previous_ = st.int64(0);
    c.pragma("cache_size", kEraseCacheKib);
  }
  ~LargerCache() {
    try {
      c_.pragma("cache_size", std::to_string(previous_));
    } catch (const StoreError&) {
      // Only memory: the larger cache stays until the next erase sets it again.
    }
  }
  LargerCache(const LargerCache&) = delete;
  LargerCache& operator=(const LargerCache&) = delete;

 private:
  db::Connection& c_;
  int64_t previous_ = 0;
};

// Runs the purge after a committed deletion; its failure changes nothing already done.
bool purge_after_commit(db::Connection& c) {
  try {
    erase::purge_deleted_pages(c);
    return true;
  } catch (const StoreError&) {
    return false;
  }
}

}  // namespace

EraseOutcome Store::erase_range(int64_t start, int64_t end) {
  if (start >= end)
    return EraseOutcome{.paths = {}, .frames_removed = 0, .erased_from = start, .erased_to = end};
  return writer_.with([&](db::Connection& c) {
    EraseOutcome out{.paths = {}, .frames_removed = 0, .erased_from = start, .erased_to = end};
    std::vector<ErasedSegment> taken;
    const LargerCache cache(c);
    without_foreign_keys(c, [&] {
      db::Transaction tx(c);
      erase::reset_staging(c, true);
      auto bound = [&](const char* sql) {
        auto st = c.cached(sql);
        st.bind(1, start).bind(2, end);
        st.run();
      };
      // Every segment overlapping the range is taken whole, an open one included.
      bound(
          "INSERT INTO erased_segments (id, path, started_at, ended_at) "
          "SELECT id, path, started_at, ended_at FROM segments "
          "WHERE started_at < ?2 AND (ended_at IS NULL OR ended_at > ?1)");
      c.cached(
           "INSERT OR IGNORE INTO pending_unlinks (path) SELECT path FROM erased_segments WHERE "
           "path IS NOT NULL")
          .run();
      taken = erase::erased_segments(c);
      c.cached(
           "INSERT OR IGNORE INTO erased_frames (id) "
           "SELECT id FROM frames WHERE segment_id IN (SELECT id FROM erased_segments)")
          .run();
      bound(
          "INSERT OR IGNORE INTO erased_frames (id) "
          "SELECT id FROM frames WHERE captured_at >= ?1 AND captured_at < ?2");
      out.frames_removed = erase::delete_staged_frames(c);
      // After their frames, so that no frame is left pointing at a deleted segment.
      c.cached("DELETE FROM segments WHERE id IN (SELECT id FROM erased_segments)").run();
      // Spans are cut at the requested range, not the widened one. An open span covering the
      // range leaves a closed part before it, as long as it had been open.
      const SpanBounds::View bounds = span_bounds_.view();
      if (bounds.earliest_open_ms)
        span_bounds_.widen_closed(core::checked::sub(start, *bounds.earliest_open_ms));
      erase::erase_spans(c, start, end);
      tx.commit();
      return true;
    });
    out.purge_complete = purge_after_commit(c);
    for (const auto& s : taken) {
      if (s.path) out.paths.push_back(*s.path);
      out.erased_from = std::min(out.erased_from, s.started_at);
      if (s.ended_at) out.erased_to = std::max(out.erased_to, *s.ended_at);
    }
    return out;
  });
}

SegmentDeletion Store::delete_segment(int64_t id) {
  return writer_.with([&](db::Connection& c) {
    SegmentDeletion out;
    {
      db::Transaction tx(c);
      out.path = detach::queue_segment_video(c, id);
      erase::reset_staging(c, false);
      auto stage = c.cached(
          "INSERT OR IGNORE INTO erased_frames (id) SELECT id FROM frames WHERE segment_id = ?1");
      stage.bind(1, id);
      stage.run();
      erase::delete_staged_frames(c);
      auto del = c.cached("DELETE FROM segments WHERE id = ?1");
      del.bind(1, id);
      del.run();
      tx.commit();
    }
    // The deletion stands even when the purge fails (a reader holding a snapshot): reporting it
    // as a failure would keep the caller from deleting the file it just queued.
    out.purge_complete = purge_after_commit(c);
    return out;
  });
}

uint64_t Store::drop_unwritten_frames(int64_t segment_id, int64_t written_until) {
  return writer_.with([&](db::Connection& c) {
    db::Transaction tx(c);
    erase::reset_staging(c, false);
    auto stage = c.cached(
        "INSERT OR IGNORE INTO erased_frames (id) SELECT id FROM frames WHERE segment_id = ?1 AND "
        "pts_ms >= ?2");
    stage.bind(1, segment_id).bind(2, written_until);
    stage.run();
    const uint64_t removed = erase::delete_staged_frames(c);
    tx.commit();
    return removed;
  });
}

}  // namespace tovi::store
