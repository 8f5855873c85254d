#pragma once
#include <cstdint>
#include <optional>

namespace tovi::store {

// The space the memory takes, measured in one pass. Negative sums or counts read as 0.
struct StorageStats {
  uint64_t video_bytes = 0;     // sum of segments.bytes
  uint64_t database_bytes = 0;  // page_count × page_size (the write-ahead log not counted)
  uint64_t segment_count = 0;
  uint64_t frame_count = 0;
  uint64_t line_count = 0;  // distinct text lines
  std::optional<int64_t> oldest_ms;
  std::optional<int64_t> newest_ms;
  uint64_t kept_since_bytes = 0;  // bytes of the segments started in the last 24 hours
  bool operator==(const StorageStats&) const = default;
};

}  // namespace tovi::store
