#include "tovi/ocr/picture.h"

#include <algorithm>

namespace tovi::ocr {

PixelRect intersect(const PixelRect& a, const PixelRect& b) noexcept {
  const long left = std::max<long>(a.x, b.x);
  const long top = std::max<long>(a.y, b.y);
  const long right = std::min<long>(long(a.x) + a.width, long(b.x) + b.width);
  const long bottom = std::min<long>(long(a.y) + a.height, long(b.y) + b.height);
  if (right <= left || bottom <= top) return {};
  return {int(left), int(top), int(right - left), int(bottom - top)};
}

PixelRect unite(const PixelRect& a, const PixelRect& b) noexcept {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

namespace {

constexpr int kBlock = 32;
constexpr int kDarkBelow = 128;  // a block mostly darker than this is inverted

inline std::uint8_t luma(const std::uint8_t* bgra) noexcept {
  // ITU-R BT.709 weights in 8-bit fixed point (they add up to 256).
  return std::uint8_t((19 * bgra[0] + 183 * bgra[1] + 54 * bgra[2]) >> 8);
}

}  // namespace

GreyPicture prepareForReading(const BgraView& frame, PixelRect area, int scale) {
  GreyPicture out;
  if (!frame.valid()) return out;
  area = intersect(area, {0, 0, frame.width, frame.height});
  if (area.empty()) return out;
  scale = std::clamp(scale, 1, 4);

  // Luma of the area.
  std::vector<std::uint8_t> grey(std::size_t(area.width) * std::size_t(area.height));
  for (int y = 0; y < area.height; ++y) {
    const std::uint8_t* row =
        frame.pixels + std::ptrdiff_t(area.y + y) * frame.bytesPerRow + std::ptrdiff_t(area.x) * 4;
    std::uint8_t* dst = grey.data() + std::size_t(y) * std::size_t(area.width);
    for (int x = 0; x < area.width; ++x) dst[x] = luma(row + std::ptrdiff_t(x) * 4);
  }

  // Light text on a dark ground becomes dark on light, block by block. Blocks are laid from the
  // frame's origin, so a region read sees the same blocks as a whole-frame read.
  const int firstBlockX = area.x / kBlock;
  const int firstBlockY = area.y / kBlock;
  const int lastBlockX = (area.x + area.width - 1) / kBlock;
  const int lastBlockY = (area.y + area.height - 1) / kBlock;
  for (int by = firstBlockY; by <= lastBlockY; ++by) {
    const int y0 = std::max(by * kBlock, area.y) - area.y;
    const int y1 = std::min((by + 1) * kBlock, area.y + area.height) - area.y;
    for (int bx = firstBlockX; bx <= lastBlockX; ++bx) {
      const int x0 = std::max(bx * kBlock, area.x) - area.x;
      const int x1 = std::min((bx + 1) * kBlock, area.x + area.width) - area.x;
      int dark = 0;
      for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = grey.data() + std::size_t(y) * std::size_t(area.width);
        for (int x = x0; x < x1; ++x) dark += row[x] < kDarkBelow ? 1 : 0;
      }
      const bool invert = 2 * dark > (y1 - y0) * (x1 - x0);
      // The block's ground (its lightest pixel once dark-on-light) becomes white, so that
      // coloured panels and bubbles read as plain page rather than as pictures.
      int ground = 0;
      for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = grey.data() + std::size_t(y) * std::size_t(area.width);
        for (int x = x0; x < x1; ++x)
          ground = std::max(ground, invert ? 255 - row[x] : int(row[x]));
      }
      if (!invert && ground == 255) continue;
      // 255 / ground in 16-bit fixed point, rounded up so that the ground itself becomes 255.
      const int scaleBy = ground > 0 ? ((255 << 16) + ground - 1) / ground : 0;
      for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = grey.data() + std::size_t(y) * std::size_t(area.width);
        for (int x = x0; x < x1; ++x) {
          const int v = invert ? 255 - row[x] : row[x];
          row[x] = std::uint8_t(std::min(255, (v * scaleBy) >> 16));
        }
      }
    }
  }

  out.area = area;
  out.scale = scale;
  out.width = area.width * scale;
  out.height = area.height * scale;
  if (scale == 1) {
    out.pixels = std::move(grey);
    return out;
  }
  // Bilinear enlargement, sampling at pixel centres.
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
  const int w = area.width;
  const int h = area.height;
  for (int y = 0; y < out.height; ++y) {
    const int fy = std::max(0, (2 * y + 1) * 256 / (2 * scale) - 128);  // source y in 1/256 pixel
    const int sy = std::min(fy >> 8, h - 1);
    const int sy1 = std::min(sy + 1, h - 1);
    const int wy = fy & 255;
    const std::uint8_t* r0 = grey.data() + std::size_t(sy) * std::size_t(w);
    const std::uint8_t* r1 = grey.data() + std::size_t(sy1) * std::size_t(w);
    std::uint8_t* dst = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
    for (int x = 0; x < out.width; ++x) {
      const int fx = std::max(0, (2 * x + 1) * 256 / (2 * scale) - 128);
      const int sx = std::min(fx >> 8, w - 1);
      const int sx1 = std::min(sx + 1, w - 1);
      const int wx = fx & 255;
      const int top = r0[sx] * (256 - wx) + r0[sx1] * wx;
      const int bottom = r1[sx] * (256 - wx) + r1[sx1] * wx;
      dst[x] = std::uint8_t((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
    }
  }
  return out;
}

}  // namespace tovi::ocr
