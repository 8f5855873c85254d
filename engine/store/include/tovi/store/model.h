#pragma once
// Plain records the store reads and writes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovi::store {

// Where a text line came from: 0 text recognition, 1 accessibility, 2 window title.
enum : uint8_t { kSourceRecognition = 0, kSourceAccessibility = 1, kSourceWindowTitle = 2 };

struct NewLine {
  std::string text;
  uint16_t x = 0, y = 0, w = 0, h = 0;
  uint8_t source = kSourceRecognition;
};

struct NewFrame {
  int64_t captured_at = 0;
  int64_t segment_id = 0;
  int64_t pts_ms = 0;
  std::string bundle_id;
  std::string app_name;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  float change_ratio = 0.0f;
  std::vector<NewLine> lines;
};

// One text line's place in one frame.
struct Placement {
  int64_t line_id = 0;
  uint16_t x = 0, y = 0, w = 0, h = 0;
  uint8_t source = kSourceRecognition;
  bool operator==(const Placement&) const = default;
};

// A placement joined with its line's text.
struct LineBox {
  std::string text;
  uint16_t x = 0, y = 0, w = 0, h = 0;
  uint8_t source = kSourceRecognition;
  bool operator==(const LineBox&) const = default;
};

// One `segments` row as read. `tier`: 0 full video, 1 reduced copy, 2 text only.
struct SegmentRow {
  int64_t id = 0;
  std::optional<std::string> path;
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t bytes = 0;
  uint8_t tier = 0;
  bool operator==(const SegmentRow&) const = default;
};

// A segment that the start-up repair had to finish, with its path as stored.
struct RecoveredSegment {
  int64_t id = 0;
  std::optional<std::string> path;
  bool operator==(const RecoveredSegment&) const = default;
};

// One reminder as read.
struct ReminderRow {
  int64_t id = 0;
  std::optional<int64_t> frame_id;
  int64_t created_at = 0;
  int64_t due_at = 0;
  std::string note;
  std::optional<int64_t> done_at;
  bool operator==(const ReminderRow&) const = default;
};

}  // namespace tovi::store
