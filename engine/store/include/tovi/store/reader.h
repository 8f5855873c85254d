#pragma once
// The reads of the store, on one snapshot of the database: Store::read hands a Reader to its
// callback inside one read transaction, so a change committed meanwhile (an erase, a new frame)
// shows in none or all of the callback's reads. The single-read members of Store wrap these.
// Implemented in frame_reads.cpp (frames and spans), track_frames.cpp (track rows),
// segments.cpp (segments) and settings_storage.cpp (settings and storage figures).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tovi/store/db.h"
#include "tovi/store/model.h"
#include "tovi/store/reads.h"
#include "tovi/store/span_bounds.h"
#include "tovi/store/storage_stats.h"
#include "tovi/store/track_rows.h"

namespace tovi::store {

// A segment's start and size, for the bytes kept in a period.
struct SegmentBytes {
  int64_t started_at = 0;
  uint64_t bytes = 0;
  bool operator==(const SegmentBytes&) const = default;
};

class Reader {
 public:
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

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
  // Spans touching the range (open spans that began before its end included), by (started_at,
  // id). Walks the started_at index back only as far as the span bounds allow.
  std::vector<SpanRow> spans_in_range(int64_t start_ms, int64_t end_ms);
  // The latest closed span of the application with exactly this window title (absent matches
  // absent) that started and ended at or before `at_ms`.
  std::optional<SpanRow> last_span_before(const std::string& bundle_id,
                                          const std::optional<std::string>& window_title,
                                          int64_t at_ms);
  // Every frame with start_ms <= captured_at < end_ms, by capture time then id.
  std::vector<TrackFrameRow> track_frames(int64_t start_ms, int64_t end_ms);
  // Every segment, newest start first (then larger id first).
  std::vector<SegmentRow> segments();
  // Start and size of the segments with from_ms <= started_at <= to_ms, by id.
  std::vector<SegmentBytes> segments_started_between(int64_t from_ms, int64_t to_ms);
  // Every settings row, by key.
  std::map<std::string, std::string> settings();
  // The space figures; `now` (ms since 1970) bounds the last 24 hours.
  StorageStats storage_stats(int64_t now);

  // The connection, for reads of a caller's own.
  db::Connection& connection() { return c_; }

 private:
  friend class Store;
  Reader(db::Connection& c, SpanBounds::View bounds) : c_(c), bounds_(bounds) {}

  db::Connection& c_;
  SpanBounds::View bounds_;
};

}  // namespace tovi::store
