#pragma once
// Track grouping: cuts a range's frames, in capture order, into runs spent in one application on
// one web host, and derives that host from a frame's address.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi::core::track {

// A gap between two neighbouring frames longer than this opens a new session.
inline constexpr int64_t kSessionGapMs = 600'000;

// What neighbouring frames must share to lie in one segment. Frames without an application carry
// the empty bundle id; `host` is url_host of the frame's address, absent without a web host.
struct SegmentKey {
  std::string bundle_id;
  std::optional<std::string> host;
  bool operator==(const SegmentKey&) const = default;
};

// One run of frames: positions first..last (inclusive) of the grouped list.
struct TrackSegment {
  SegmentKey key;
  size_t first = 0;
  size_t last = 0;
  int64_t started_at = 0;
  int64_t ended_at = 0;
  // The first segment of the list, or one opened by a gap longer than kSessionGapMs.
  bool starts_session = false;
  bool operator==(const TrackSegment&) const = default;
};

// (captured_at, key) per frame, in read order.
using TrackPoint = std::pair<int64_t, SegmentKey>;

// Consecutive segments covering `frames` in order; empty input gives no segments.
std::vector<TrackSegment> group_segments(std::span<const TrackPoint> frames);

// The lower-cased web host of an address without a leading "www.", or absent for non-web
// addresses and texts without a host. Never fails, whatever bytes it is given.
std::optional<std::string> url_host(std::string_view address);

// True exactly for "http" and "https" in any ASCII letter case.
bool is_web_scheme(std::string_view scheme);

// The name a frame's application shows under: its stored name, or "Unknown" when the application
// row is missing or its name is empty.
inline constexpr std::string_view kUnknownAppName = "Unknown";
std::string app_display_name(const std::optional<std::string>& name);

}  // namespace tovi::core::track
