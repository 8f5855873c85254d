// Frame and moment reads: one frame in detail, the frames around it, the frame nearest an
// instant, and the frames and spans of a range. All run on the reader connection, as Reader
// members on the caller's snapshot or as Store members on one of their own.
#include <algorithm>

#include "columns.h"
#include "tovi/core/checked.h"
#include "tovi/store/frame_text.h"
#include "tovi/store/layout.h"
#include "tovi/store/reader.h"
#include "tovi/store/reads.h"
#include "tovi/store/store.h"

namespace tovi::store {

namespace {

// The apps join is LEFT and COALESCEd, so a frame without an app row still reads, with empty
// bundle id and name. The segments join is inner, so a frame whose segment row is gone matches
// nothing and reads as not found.
constexpr const char* kDetailSql =
    "SELECT f.id, f.captured_at, f.change_ratio, COALESCE(a.bundle_id, ''), COALESCE(a.name, ''), "
    "f.window_title, f.url, f.segment_id, s.path, s.started_at, f.pts_ms, s.tier "
    "FROM frames f LEFT JOIN apps a ON a.id = f.app_id JOIN segments s ON s.id = f.segment_id "
    "WHERE f.id = ?1";

// Ends in a space so each caller can append its WHERE clause directly.
constexpr const char* kSpanColumns =
    "SELECT s.id, a.bundle_id, a.name, s.window_title, s.url, s.started_at, s.ended_at "
    "FROM spans s JOIN apps a ON a.id = s.app_id ";

// Throws not_found when the frame does not exist, so neighbors fails rather than returning an
// empty list for an unknown id.
int64_t captured_at_of(db::Connection& c, int64_t frame_id) {
  auto st = c.cached("SELECT captured_at FROM frames WHERE id = ?1");
  st.bind(1, frame_id);
  if (!st.step()) throw StoreError::not_found("frame", frame_id);
  return columns::i64(st, 0);
}

// Reads every row the query yields and keeps the first; callers pass queries with LIMIT 1.
std::optional<FrameStamp> first_stamp(db::Connection& c, const std::string& sql, int64_t at_ms) {
  auto rows = reads::query_rows(c, sql, {at_ms}, reads::read_stamp);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

}  // namespace

// Reads the frame's row, then its stored layout, then the texts of the lines that layout places,
// and pairs each placement with its text.
FrameDetail Reader::frame_detail(int64_t frame_id) {
  db::Connection& c = c_;
  FrameDetail d;
  {
    auto st = c.cached(kDetailSql);
    st.bind(1, frame_id);
    if (!st.step()) throw StoreError::not_found("frame", frame_id);
    d.id = columns::i64(st, 0);
    d.captured_at = columns::i64(st, 1);
    d.change_ratio = columns::f32(st, 2);
    d.bundle_id = columns::text(st, 3);
    d.app_name = columns::text(st, 4);
    d.window_title = columns::opt_text(st, 5);
    d.url = columns::opt_text(st, 6);
    d.segment_id = columns::i64(st, 7);
    d.segment_path = columns::opt_text(st, 8);
    d.segment_started_at = columns::i64(st, 9);
    d.pts_ms = columns::i64(st, 10);
    d.tier = columns::u8(st, 11);
  }

  // A frame with no frame_text row keeps an empty placement list and so gets no lines.
  std::vector<Placement> placements;
  {
    auto st = c.cached("SELECT layout FROM frame_text WHERE frame_id = ?1");
    st.bind(1, frame_id);
    if (st.step()) placements = layout::decode(st.blob(0));
  }
  // The window title is a field of its own; its line would only repeat it.
  std::erase_if(placements, [](const Placement& p) { return p.source == kSourceWindowTitle; });

  // A line placed several times is fetched once.
  std::vector<int64_t> ids;
  ids.reserve(placements.size());
  for (const Placement& p : placements) ids.push_back(p.line_id);
  reads::sort_unique(ids);
  // Placements whose line id has no text are dropped by line_boxes.
  d.lines = frame_text::line_boxes(placements, reads::line_texts(c, ids));
  return d;
}

// Frames are ordered by (captured_at, id), so frames sharing a timestamp still have a fixed order.
// The frame itself is excluded. Example: before=2, after=1 gives up to two earlier stamps and one
// later, oldest first.
std::vector<FrameStamp> Reader::neighbors(int64_t frame_id, uint32_t before, uint32_t after) {
  db::Connection& c = c_;
  // Throws not_found for an unknown frame before either query runs.
  const int64_t at = captured_at_of(c, frame_id);
  auto earlier = reads::query_rows(c,
                                   "SELECT id, captured_at, change_ratio FROM frames "
                                   "WHERE captured_at < ?1 OR (captured_at = ?1 AND id < ?2) "
                                   "ORDER BY captured_at DESC, id DESC LIMIT ?3",
                                   {at, frame_id, int64_t{before}}, reads::read_stamp);
  auto later = reads::query_rows(c,
                                 "SELECT id, captured_at, change_ratio FROM frames "
                                 "WHERE captured_at > ?1 OR (captured_at = ?1 AND id > ?2) "
                                 "ORDER BY captured_at ASC, id ASC LIMIT ?3",
                                 {at, frame_id, int64_t{after}}, reads::read_stamp);
  // The earlier query walks backwards from the frame, so it is reversed to put the oldest first
  // before the later frames are appended.
  std::reverse(earlier.begin(), earlier.end());
  earlier.insert(earlier.end(), later.begin(), later.end());
  return earlier;
}

// Takes the last frame at or before the instant and the first one after it, then returns the
// closer of the two, or whichever exists; nullopt only when there are no frames.
std::optional<FrameStamp> Reader::nearest_frame(int64_t at_ms) {
  db::Connection& c = c_;
  auto before =
      first_stamp(c,
                  "SELECT id, captured_at, change_ratio FROM frames WHERE captured_at <= ?1 "
                  "ORDER BY captured_at DESC, id DESC LIMIT 1",
                  at_ms);
  auto after =
      first_stamp(c,
                  "SELECT id, captured_at, change_ratio FROM frames WHERE captured_at > ?1 "
                  "ORDER BY captured_at ASC, id ASC LIMIT 1",
                  at_ms);
  if (!before) return after;
  if (!after) return before;
  // Checked subtraction, as an instant far from a frame could overflow plain int64 arithmetic.
  const int64_t d_before = core::checked::sub(at_ms, before->captured_at);
  const int64_t d_after = core::checked::sub(after->captured_at, at_ms);
  // A tie goes to the earlier frame. Example: at 1000, frames at 990 and 1010 are both 10 away, so
  // the one at 990 is returned. An exact match is always "before", as that query uses <=.
  return d_after < d_before ? after : before;
}

// The range is half-open: a frame at start_ms is included, one at end_ms is not.
std::vector<FrameStamp> Reader::frames_in_range(int64_t start_ms, int64_t end_ms) {
  db::Connection& c = c_;
  return reads::query_rows(
      c,
      "SELECT id, captured_at, change_ratio FROM frames "
      "WHERE captured_at >= ?1 AND captured_at < ?2 ORDER BY captured_at ASC, id ASC",
      {start_ms, end_ms}, reads::read_stamp);
}

// A closed span is returned when it overlaps [start_ms, end_ms): it ends after start_ms and starts
// before end_ms. A still-open span is returned when it starts before end_ms.
std::vector<SpanRow> Reader::spans_in_range(int64_t start_ms, int64_t end_ms) {
  db::Connection& c = c_;
  // Both walks of the started_at index stop where the span bounds say no span touching the
  // range can start, so their cost follows the range rather than the whole history.
  auto spans = reads::query_rows(
      c,
      std::string(kSpanColumns) +
          "WHERE s.ended_at IS NOT NULL AND s.ended_at > ?1 AND s.started_at < ?2 "
          "AND s.started_at >= ?3",
      {start_ms, end_ms, closed_span_floor(bounds_, start_ms)}, reads::read_span);
  auto open =
      reads::query_rows(c,
                        std::string(kSpanColumns) +
                            "WHERE s.ended_at IS NULL AND s.started_at < ?1 AND s.started_at >= ?2",
                        {end_ms, open_span_floor(bounds_)}, reads::read_span);
  // The two queries return separate lists, so they are merged and sorted into one order by start,
  // with id breaking ties.
  spans.insert(spans.end(), std::make_move_iterator(open.begin()),
               std::make_move_iterator(open.end()));
  std::stable_sort(spans.begin(), spans.end(), [](const SpanRow& a, const SpanRow& b) {
    return a.started_at != b.started_at ? a.started_at < b.started_at : a.id < b.id;
  });
  return spans;
}

// Finds the most recent span of the app with exactly this window title that had already ended by
// at_ms.
std::optional<SpanRow> Reader::last_span_before(const std::string& bundle_id,
                                                const std::optional<std::string>& window_title,
                                                int64_t at_ms) {
  db::Connection& c = c_;
  // A missing title binds NULL, and `IS ?2` then matches spans whose title is NULL, which `=`
  // would never do.
  reads::Param title = nullptr;
  if (window_title) title = *window_title;
  auto rows = reads::query_rows(
      c,
      std::string(kSpanColumns) +
          "WHERE a.bundle_id = ?1 AND s.window_title IS ?2 AND s.ended_at IS NOT NULL "
          "AND s.ended_at <= ?3 AND s.started_at <= ?3 "
          "ORDER BY s.started_at DESC LIMIT 1",
      {bundle_id, title, at_ms}, reads::read_span);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// ---- one read each, on a snapshot of its own ----

FrameDetail Store::frame_detail(int64_t frame_id) {
  // Each Store method runs the same-named Reader read through read(), one snapshot per call; use
  // Reader directly to combine several reads on one snapshot.
  return read([&](Reader& r) { return r.frame_detail(frame_id); });
}

std::vector<FrameStamp> Store::neighbors(int64_t frame_id, uint32_t before, uint32_t after) {
  return read([&](Reader& r) { return r.neighbors(frame_id, before, after); });
}

std::optional<FrameStamp> Store::nearest_frame(int64_t at_ms) {
  return read([&](Reader& r) { return r.nearest_frame(at_ms); });
}

std::vector<FrameStamp> Store::frames_in_range(int64_t start_ms, int64_t end_ms) {
  return read([&](Reader& r) { return r.frames_in_range(start_ms, end_ms); });
}

std::vector<SpanRow> Store::spans_in_range(int64_t start_ms, int64_t end_ms) {
  return read([&](Reader& r) { return r.spans_in_range(start_ms, end_ms); });
}

std::optional<SpanRow> Store::last_span_before(const std::string& bundle_id,
                                               const std::optional<std::string>& window_title,
                                               int64_t at_ms) {
  return read([&](Reader& r) { return r.last_span_before(bundle_id, window_title, at_ms); });
}

}  // namespace tovi::store
