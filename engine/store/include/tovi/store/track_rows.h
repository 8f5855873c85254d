#pragma once
// A frame of a time range as the timeline track reads it.
#include <cstdint>
#include <optional>
#include <string>

namespace tovi::store {

struct TrackFrameRow {
  int64_t id = 0;
  int64_t captured_at = 0;
  float change_ratio = 0.0f;
  // Absent when the frame has no application row.
  std::optional<std::string> bundle_id;
  std::optional<std::string> name;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  bool operator==(const TrackFrameRow&) const = default;
};

}  // namespace tovi::store
