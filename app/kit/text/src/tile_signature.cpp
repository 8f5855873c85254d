/*
 * Splits a BGRA frame into square tiles of tileSide pixels and hashes each tile's bytes, so that
 * two frames of the same size can be compared tile by tile. changedTiles marks the tiles whose
 * hashes differ.
 */
#include "tovi/text/tile_signature.h"

#include <algorithm>
#include <cstring>

namespace tovi::text {

namespace {

constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

// Bytes are assembled as little-endian whatever the machine's order, so hashes do not depend on
// the platform.
inline std::uint64_t littleEndianWord(const std::uint8_t* p) {
  std::uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  return w;
}

}  // namespace

std::optional<TileSignature> TileSignature::make(const ocr::BgraView& frame) {
  if (!frame.valid()) return std::nullopt;
  TileSignature s;
  s.width = frame.width;
  s.height = frame.height;
  // Rounds up, so the last column and row may be partial.
  s.columns = (s.width + tileSide - 1) / tileSide;
  s.rows = (s.height + tileSide - 1) / tileSide;
  s.hashes.assign(std::size_t(s.columns * s.rows), kOffsetBasis);
  // Each tile's hash carries over from row to row, so it covers the tile's rows from top to
  // bottom. Each pixel takes 4 bytes.
  for (std::int64_t y = 0; y < s.height; ++y) {
    const std::uint8_t* row = frame.pixels + std::ptrdiff_t(y) * frame.bytesPerRow;
    std::uint64_t* tileRow = s.hashes.data() + std::size_t((y / tileSide) * s.columns);
    for (std::int64_t c = 0; c < s.columns; ++c) {
      const std::uint8_t* seg = row + c * tileSide * 4;
      const std::size_t bytes =
          std::size_t(4 * std::min<std::int64_t>(s.width - tileSide * c, tileSide));
      std::uint64_t h = tileRow[c];
      std::size_t i = 0;
      // Whole 8-byte words are mixed first, then the remaining bytes one at a time.
      for (; i + 8 <= bytes; i += 8) h = (h ^ littleEndianWord(seg + i)) * kPrime;
      for (; i < bytes; ++i) h = (h ^ seg[i]) * kPrime;
      tileRow[c] = h;
    }
  }
  return s;
}

std::optional<std::vector<bool>> TileSignature::changedTiles(const TileSignature& previous) const {
  // Frames of different sizes cannot be compared.
  if (width != previous.width || height != previous.height) return std::nullopt;
  std::vector<bool> changed(hashes.size());
  for (std::size_t i = 0; i < hashes.size(); ++i)
    changed[i] = i >= previous.hashes.size() || hashes[i] != previous.hashes[i];
  return changed;
}

}  // namespace tovi::text
