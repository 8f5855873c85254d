#pragma once
// Rectangles in root-window pixels (origin top left, y downward).
#include <algorithm>
#include <cstdint>

namespace tovi::x11 {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const noexcept { return width <= 0 || height <= 0; }
  std::int64_t area() const noexcept { return empty() ? 0 : std::int64_t(width) * height; }
  bool contains(int px, int py) const noexcept {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  // The common part; empty (0 × 0 at the origin) when there is none.
  Rect intersected(const Rect& o) const noexcept {
    const int l = std::max(x, o.x), t = std::max(y, o.y);
    const int r = std::min(x + width, o.x + o.width), b = std::min(y + height, o.y + o.height);
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tovi::x11
