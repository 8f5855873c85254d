// The timeline scrubber's track: every frame of a range and its runs of one application and one
// web host.
#include "input_checks.h"
#include "tovi/core/checked.h"
#include "tovi/core/limits.h"
#include "tovi/core/track.h"
#include "tovi/core/unicode_text.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"

namespace tovi::ffi {

namespace {

// Indices saturate rather than wrap; the frame limit keeps them far below the top.
uint32_t index_u32(size_t i) { return core::checked::clamp_cast<uint32_t>(i); }

// A run's title is its window title trimmed of Unicode white space; a missing or all-blank title
// gives none.
std::optional<std::string> title_of(const store::TrackFrameRow& row) {
  if (!row.window_title) return std::nullopt;
  const std::string_view trimmed = core::unicode::trim_white_space(*row.window_title);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

FfiTrack Engine::timeline_track(int64_t start_ms, int64_t end_ms) {
  input::check_range(start_ms, end_ms);
  const auto rows = mapped([&] { return store_->track_frames(start_ms, end_ms); });
  // The rows are loaded before the limit is checked; the error names the count so the caller can
  // ask for a shorter range.
  if (rows.size() > core::kMaxTrackFrames) {
    throw ToviError::invalid_input("range holds " + std::to_string(rows.size()) +
                                   " frames, more than " + std::to_string(core::kMaxTrackFrames) +
                                   "; ask for a shorter range");
  }

  std::vector<core::track::TrackPoint> points;
  points.reserve(rows.size());
  for (const store::TrackFrameRow& row : rows) {
    // A missing bundle becomes an empty string and a missing URL gives no host, so frames lacking
    // them group with each other.
    points.emplace_back(
        row.captured_at,
        core::track::SegmentKey{.bundle_id = row.bundle_id.value_or(std::string()),
                                .host = row.url ? core::track::url_host(*row.url) : std::nullopt});
  }
  // Each group holds the indices of its first and last frame in rows, plus its key, times and
  // session flag.
  auto segments = core::track::group_segments(points);

  FfiTrack out{.start_ms = start_ms, .end_ms = end_ms, .frames = {}, .segments = {}};
  out.frames.reserve(rows.size());
  // seg moves forward with i in one pass. Each frame takes the first group whose last index is not
  // before it. For groups ending at 2 and 5, frames 0 to 2 get 0 and frames 3 to 5 get 1.
  size_t seg = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    while (seg < segments.size() && segments[seg].last < i) ++seg;
    out.frames.push_back(FfiTrackFrame{.id = rows[i].id,
                                       .captured_at_ms = rows[i].captured_at,
                                       .change_ratio = rows[i].change_ratio,
                                       .segment = index_u32(seg)});
  }
  out.segments.reserve(segments.size());
  for (auto& s : segments) {
    // A group's application name comes from its first frame, its title from its last frame.
    out.segments.push_back(
        FfiTrackSegment{.bundle_id = std::move(s.key.bundle_id),
                        .app_name = core::track::app_display_name(rows[s.first].name),
                        .title = title_of(rows[s.last]),
                        .host = std::move(s.key.host),
                        .first_frame = index_u32(s.first),
                        .last_frame = index_u32(s.last),
                        .started_at_ms = s.started_at,
                        .ended_at_ms = s.ended_at,
                        .starts_session = s.starts_session});
  }
  return out;
}

}  // namespace tovi::ffi
