#pragma once
// The moment screen's facts about a frame's spans: which span was on screen when the frame was
// captured, and how often its window was visited today.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovi::core::moment {

// A focus span as the moment screen weighs it.
struct Visit {
  std::string bundle_id;
  std::optional<std::string> window_title;
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;  // absent while open
};

// Of the spans covering `at_ms` (started at or before it, not ended at or before it), the one
// that started last, the later one in the list among equal starts, whatever its application.
// Its index in `visits`, or nothing when no span covers the instant.
std::optional<size_t> on_screen(std::span<const Visit> visits, int64_t at_ms);

// How many spans of the application with exactly this window title (absent matches absent)
// started at or after `day_start_ms`.
uint64_t visits_since(std::span<const Visit> visits, int64_t day_start_ms,
                      const std::string& bundle_id, const std::optional<std::string>& window_title);

}  // namespace tovi::core::moment
