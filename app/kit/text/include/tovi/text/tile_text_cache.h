#pragma once
// What was read on screen before, tile by tile: for each 32-pixel tile at its place and with its
// pixels' hash, the lines that lay on it after the read that last covered it. A tile whose lines
// are all still whole (every tile each of them lay on shows the same pixels again) needs no
// reading: its text is known. So a screen shown again (switching back to a window, a dialog
// closed) costs no recognition, and a partly changed one only that of its new tiles.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tovi/text/recognized_line.h"
#include "tovi/text/tile_signature.h"

namespace tovi::text {

class TileTextCache {
 public:
  // About sixteen 1080p screens.
  static constexpr std::size_t defaultCapacity = 16 * 60 * 34;

  // `capacity`: the most tiles remembered; the longest unused go first.
  explicit TileTextCache(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}

  struct Knowledge {
    std::vector<bool> unknown;          // per tile, row-major: must be read again
    std::vector<RecognizedLine> lines;  // the lines known to be on the frame, in reading order
    bool anyUnknown() const;
  };

  // What is known of a frame with this signature. Every tile is unknown when nothing is
  // remembered of frames of its size.
  Knowledge known(const TileSignature& signature);
  // Remembers the complete text of a frame with this signature: each tile gets the lines that
  // lie on it. Frames of another size than the remembered ones replace them.
  void remember(const TileSignature& signature, const std::vector<RecognizedLine>& lines);
  void clear();

  std::size_t tileCount() const { return tiles_.size(); }
  std::size_t lineCount() const { return lines_.size(); }

 private:
  struct Key {
    std::uint32_t index = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::size_t(k.hash ^ (std::uint64_t(k.index) * 0x9e3779b97f4a7c15ULL));
    }
  };
  struct Tile {
    std::vector<std::uint64_t> lines;  // ids
    std::uint64_t used = 0;            // the generation that last read or wrote it
  };
  struct Line {
    RecognizedLine line;
    std::vector<Key> tiles;  // every tile it lies on, with the hash it had
    std::size_t references = 0;
  };

  // The tiles a box lies on, row-major.
  static std::vector<std::uint32_t> tilesUnder(const QRectF& box, const TileSignature& s);
  bool isWhole(const Line& line, const TileSignature& s) const;
  void release(std::uint64_t lineID);
  void evict();

  std::size_t capacity_;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t nextLineID_ = 1;
  std::unordered_map<Key, Tile, KeyHash> tiles_;
  std::unordered_map<std::uint64_t, Line> lines_;
};

}  // namespace tovi::text
