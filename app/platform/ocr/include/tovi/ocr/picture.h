#pragma once
// Screen pictures as the text reader takes them, and their preparation for reading.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovi::ocr {

// A picture in 32-bit BGRA (blue, green, red, alpha bytes in that order), rows from the top.
// Only a view: whoever hands it over keeps the pixels alive and unchanged while it is read.
struct BgraView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t bytesPerRow = 0;

  // Pixels present, a positive size, and rows wide enough for the width.
  bool valid() const noexcept {
    return pixels != nullptr && width > 0 && height > 0 && bytesPerRow >= std::ptrdiff_t(width) * 4;
  }
};

// A rectangle of whole pixels, origin top left.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const noexcept { return width <= 0 || height <= 0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// `a` clipped to `b`; empty when they do not overlap.
PixelRect intersect(const PixelRect& a, const PixelRect& b) noexcept;
// The smallest rectangle holding both (an empty one counts as nothing).
PixelRect unite(const PixelRect& a, const PixelRect& b) noexcept;

// One byte a pixel, ready for the recognizer: dark text on a light ground everywhere, enlarged
// by `scale`. It covers `area` of the frame it came from; pixel (x, y) of the grey picture shows
// frame pixel (area.x + x / scale, area.y + y / scale).
struct GreyPicture {
  PixelRect area;
  int scale = 1;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height, rows from the top
};

// Copies `area` (clipped to the frame) of `frame` as luma, turns light-on-dark parts into
// dark-on-light (each 32-pixel block whose pixels are mostly dark is inverted), and enlarges
// it `scale` times (1 to 4). An invalid frame or an area outside it gives an empty picture.
GreyPicture prepareForReading(const BgraView& frame, PixelRect area, int scale = 1);

}  // namespace tovi::ocr
