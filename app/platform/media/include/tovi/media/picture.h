#pragma once
// Pictures as plain 32-bit BGRA pixels in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovi::media {

// A borrowed picture: bytes blue, green, red, alpha per pixel, rows from the top, `bytesPerRow`
// bytes apart. The pixels must stay valid for as long as a call that takes the view runs.
struct BgraView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t bytesPerRow = 0;
};

// A picture that owns its pixels (rows packed, 4 bytes a pixel; alpha 255 when decoded).
struct BgraImage {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<std::uint8_t> pixels;

  static BgraImage make(int width, int height);
  bool isNull() const { return width <= 0 || height <= 0; }
  BgraView view() const { return {pixels.data(), width, height, bytesPerRow}; }
  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::ptrdiff_t>(y) * bytesPerRow; }
  const std::uint8_t* row(int y) const {
    return pixels.data() + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
  }
};

// The largest size with the picture's aspect whose longer edge is at most `maxEdge` (never
// larger than the picture itself, never below 1 pixel).
struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
Size fitWithin(Size picture, int maxEdge);

}  // namespace tovi::media
