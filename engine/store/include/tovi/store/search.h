#pragma once
// Full-text search over the stored lines: its parameters, its hits, and the pieces of the search
// that are useful on their own (the plan probe, the candidate reader and the moment grouping).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tovi/store/db.h"
#include "tovi/store/model.h"

namespace tovi::store {

struct SearchParams {
  std::optional<int64_t> since;    // captured_at >= since
  std::optional<int64_t> until;    // captured_at < until
  std::string match;               // FTS5 match expression
  std::optional<std::string> app;  // application name or bundle id, ASCII case ignored
  uint32_t limit = 0;              // the most moments to return
};

// One moment of matching frames, shown through its representative frame.
struct SearchHit {
  int64_t frame_id = 0;
  int64_t captured_at = 0;
  int64_t first_seen = 0;
  int64_t last_seen = 0;
  std::string bundle_id;
  std::string app_name;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  std::optional<std::string> segment_path;
  int64_t pts_ms = 0;
  std::vector<LineBox> lines;  // the representative frame's matched lines, in layout order
  bool operator==(const SearchHit&) const = default;
};

// How the matching frames are found. Automatic probes the index; the explicit choices exist for
// tests and measurements.
enum class SearchPlan : uint8_t {
  Automatic,
  // Walk the filtered frames newest first and test each layout against the matched lines.
  FramesFirst,
  // Reach the frames through the runs of the matched lines.
  LineRuns,
  // Walk the frames newest first like FramesFirst, telling their lines apart as they come
  // instead of reading every matched line first; FramesFirst for an expression that cannot be
  // tested line by line.
  NewestFirst,
};

namespace search {

// At this many matching lines or more, walking the frames beats joining through the runs.
inline constexpr int64_t kFramesFirstThreshold = 20'000;
// Two matching frames this far apart or more belong to different moments.
inline constexpr int64_t kMomentGapMs = 600'000;

// One frame row read by either plan.
struct Candidate {
  int64_t id = 0;
  int64_t captured_at = 0;
  std::string bundle_id;
  std::string app_name;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  std::optional<std::string> segment_path;
  int64_t pts_ms = 0;
  uint64_t matched = 0;  // placements of the frame that carry a matched line
};

// A group of candidates under construction.
struct Moment {
  Candidate best;
  int64_t last_seen = 0;
  int64_t first_seen = 0;
};

// Reads the eight frame columns of either plan's statement.
Candidate read_candidate(const db::Statement& st);

// The plan the index probe picks for `match`: line runs below kFramesFirstThreshold matching
// lines, frames-first from there on.
SearchPlan probe_plan(db::Connection& c, const std::string& match);

// Adds `candidates` (newest first) to `moments`, stopping once there are more than `limit`.
void group_into_moments(std::vector<Moment>& moments, std::vector<Candidate>& candidates,
                        uint32_t limit);

}  // namespace search
}  // namespace tovi::store
