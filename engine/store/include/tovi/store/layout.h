#pragma once
// The packed per-frame text layout stored in frame_text.layout.
//
// Format (version 1), every integer unsigned LEB128:
//   byte 1 | placement count | per placement: (line_id << 2 | source), y step from the previous
//   placement's y (the first from 0), x, w, h.
// Placements are stored sorted by (y, x, line_id), so every y step is 0 or positive.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tovi/store/model.h"

namespace tovi::store::layout {

inline constexpr uint8_t kVersion = 1;

// Sorts by (y, x, line_id), drops later duplicates of the same (line_id, y, x) and packs the rest.
// Never fails: a negative line id is written as 0.
std::vector<uint8_t> encode(std::vector<Placement> placements);

// The placements in stored order, or StoreError::InvalidLayout.
std::vector<Placement> decode(std::span<const uint8_t> blob);

// A cursor over a layout blob. Every read past the end fails with "layout ends early".
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) noexcept : bytes_(bytes) {}

  uint8_t byte();
  // The next unsigned LEB128 value (at most ten bytes; the tenth contributes only bit 63).
  uint64_t varint();

  size_t position() const noexcept { return pos_; }
  size_t size() const noexcept { return bytes_.size(); }
  bool at_end() const noexcept { return pos_ == bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace tovi::store::layout
