// Segment rows and the queue of video files waiting to be deleted.
#include <limits>

#include "columns.h"
#include "tovi/core/checked.h"
#include "tovi/store/store.h"

namespace tovi::store {

namespace reads {

// Columns: id, path, started_at, ended_at, width, height, bytes, tier.
SegmentRow read_segment(const db::Statement& st) {
  SegmentRow row;
  row.id = columns::i64(st, 0);
  row.path = columns::opt_text(st, 1);
  row.started_at = columns::i64(st, 2);
  row.ended_at = columns::opt_i64(st, 3);
  row.width = columns::u32(st, 4);
  row.height = columns::u32(st, 5);
  const int64_t bytes = columns::i64(st, 6);
  row.bytes = bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
  row.tier = columns::u8(st, 7);
  return row;
}

}  // namespace reads

namespace {

constexpr const char* kSegmentColumns =
    "SELECT id, path, started_at, ended_at, width, height, bytes, tier FROM segments ";

int64_t stored_bytes(uint64_t bytes) { return core::checked::clamp_cast<int64_t>(bytes); }

}  // namespace

int64_t Store::begin_segment(const std::string& path, int64_t started_at, uint32_t width,
                             uint32_t height) {
  return writer_.with([&](db::Connection& c) {
    auto st =
        c.cached("INSERT INTO segments (path, started_at, width, height) VALUES (?1, ?2, ?3, ?4)");
    st.bind(1, path)
        .bind(2, started_at)
        .bind(3, static_cast<int64_t>(width))
        .bind(4, static_cast<int64_t>(height));
    st.run();
    return c.last_insert_rowid();
  });
}

void Store::finish_segment(int64_t id, int64_t ended_at, uint64_t bytes) {
  writer_.with([&](db::Connection& c) {
    auto st = c.cached("UPDATE segments SET ended_at = ?2, bytes = ?3 WHERE id = ?1");
    st.bind(1, id).bind(2, ended_at).bind(3, stored_bytes(bytes));
    st.run();
    if (c.changes() == 0) throw StoreError::not_found("segment", id);
  });
}

std::optional<SegmentRow> Store::open_segment() {
  return reader_.with([&](db::Connection& c) -> std::optional<SegmentRow> {
    auto st = c.cached(std::string(kSegmentColumns) +
                       "WHERE ended_at IS NULL ORDER BY started_at DESC, id DESC LIMIT 1");
    if (!st.step()) return std::nullopt;
    return reads::read_segment(st);
  });
}

std::vector<SegmentRow> Store::segments() {
  return read([&](Reader& r) { return r.segments(); });
}

std::vector<SegmentRow> Reader::segments() {
  auto st = c_.cached(std::string(kSegmentColumns) + "ORDER BY started_at DESC, id DESC");
  std::vector<SegmentRow> rows;
  while (st.step()) rows.push_back(reads::read_segment(st));
  return rows;
}

std::vector<SegmentBytes> Reader::segments_started_between(int64_t from_ms, int64_t to_ms) {
  auto st = c_.cached(
      "SELECT started_at, bytes FROM segments WHERE started_at >= ?1 AND started_at <= ?2 ORDER BY "
      "id");
  st.bind(1, from_ms).bind(2, to_ms);
  std::vector<SegmentBytes> rows;
  while (st.step()) {
    const int64_t bytes = columns::i64(st, 1);
    rows.push_back({columns::i64(st, 0), bytes < 0 ? 0 : static_cast<uint64_t>(bytes)});
  }
  return rows;
}

std::vector<std::string> Store::pending_unlinks() {
  return reader_.with([&](db::Connection& c) {
    auto st = c.cached("SELECT path FROM pending_unlinks ORDER BY path");
    std::vector<std::string> paths;
    while (st.step()) paths.push_back(columns::text(st, 0));
    return paths;
  });
}

void Store::unlink_done(const std::string& path) {
  writer_.with([&](db::Connection& c) {
    auto st = c.cached("DELETE FROM pending_unlinks WHERE path = ?1");
    st.bind(1, path);
    st.run();
  });
}

std::vector<RecoveredSegment> Store::finish_unfinished_segments(
    const std::function<uint64_t(const std::string& stored_path)>& file_size) {
  return writer_.with([&](db::Connection& c) {
    db::Transaction tx(c);
    struct Unfinished {
      RecoveredSegment segment;
      int64_t ended_at;
    };
    // Everything is read before anything is written.
    std::vector<Unfinished> todo;
    {
      auto st = c.cached(
          "SELECT s.id, s.path, COALESCE((SELECT MAX(f.captured_at) FROM frames f WHERE "
          "f.segment_id = s.id), "
          "s.started_at) FROM segments s WHERE s.ended_at IS NULL");
      while (st.step()) {
        todo.push_back({{columns::i64(st, 0), columns::opt_text(st, 1)}, columns::i64(st, 2)});
      }
    }
    std::vector<RecoveredSegment> finished;
    finished.reserve(todo.size());
    for (auto& u : todo) {
      const uint64_t size = u.segment.path ? file_size(*u.segment.path) : 0;
      auto st = c.cached("UPDATE segments SET ended_at = ?2, bytes = ?3 WHERE id = ?1");
      st.bind(1, u.segment.id).bind(2, u.ended_at).bind(3, stored_bytes(size));
      st.run();
      finished.push_back(std::move(u.segment));
    }
    tx.commit();
    return finished;
  });
}

}  // namespace tovi::store
