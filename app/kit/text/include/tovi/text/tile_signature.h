#pragma once
// Per-tile hashes of a frame, to find the part of the screen that changed.
#include <cstdint>
#include <optional>
#include <vector>

#include "tovi/ocr/picture.h"

namespace tovi::text {

// The frame cut into 32 x 32 tiles from the top-left corner (the last column and row may be
// narrower), one FNV-1a 64 hash of each tile's pixels, row-major.
struct TileSignature {
  static constexpr int tileSide = 32;

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  std::vector<std::uint64_t> hashes;

  // Nothing for an invalid picture.
  static std::optional<TileSignature> make(const ocr::BgraView& frame);

  // One flag a tile, true where the hashes differ; nothing when the frame sizes differ.
  std::optional<std::vector<bool>> changedTiles(const TileSignature& previous) const;

  friend bool operator==(const TileSignature&, const TileSignature&) = default;
};

}  // namespace tovi::text
