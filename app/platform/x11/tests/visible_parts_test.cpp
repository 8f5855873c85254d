#include "tovi/x11/grabber.h"

#include <gtest/gtest.h>

using namespace tovi::x11;

namespace {

std::int64_t totalArea(const std::vector<Rect>& rs) {
  std::int64_t a = 0;
  for (const auto& r : rs) a += r.area();
  return a;
}

bool covers(const std::vector<Rect>& rs, int x, int y) {
  for (const auto& r : rs)
    if (r.contains(x, y)) return true;
  return false;
}

StackedWindow win(Rect r, bool opaque = true) {
  StackedWindow w;
  w.bounds = r;
  w.opaque = opaque;
  return w;
}

}  // namespace

TEST(VisibleParts, ExcludedWindowsLessTheOpaqueOnesAbove) {
  // Bottom to top: excluded A, open B over A's right half, translucent C over A's left corner,
  // excluded D on top of B.
  const std::vector<StackedWindow> stack{win({0, 0, 100, 100}), win({50, 0, 100, 100}),
                                         win({0, 0, 20, 20}, false), win({120, 10, 10, 10})};
  const auto parts = visibleParts(stack, {true, false, false, true});
  EXPECT_EQ(totalArea(parts), 50 * 100 + 100);
  EXPECT_TRUE(covers(parts, 10, 10));  // under the translucent window: still painted
  EXPECT_TRUE(covers(parts, 49, 99));
  EXPECT_FALSE(covers(parts, 50, 50));  // B is above and opaque
  EXPECT_TRUE(covers(parts, 125, 15));  // D is on top
  EXPECT_FALSE(covers(parts, 140, 50));
  EXPECT_TRUE(visibleParts(stack, {false, false, false, false}).empty());
  // An excluded window above another excluded one hides nothing of it that matters: both painted.
  const auto both = visibleParts(
      std::vector<StackedWindow>{win({0, 0, 10, 10}), win({5, 5, 10, 10})}, {true, true});
  EXPECT_TRUE(covers(both, 2, 2));
  EXPECT_TRUE(covers(both, 7, 7));
  EXPECT_TRUE(covers(both, 14, 14));
}

TEST(PaintBlack, ScalesAndRoundsOutward) {
  tovi::pixels::PixelBuffer b(100, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) reinterpret_cast<std::uint32_t*>(b.row(y))[x] = 0xFFFFFFFFu;
  // The buffer shows the area (1000, 0, 200, 100) at half size; the rect starts at an odd pixel.
  const Rect rects[] = {{1011, 21, 9, 9}, {5000, 0, 10, 10}};
  paintBlack(b, {1000, 0, 200, 100}, rects);
  auto px = [&](int x, int y) { return reinterpret_cast<const std::uint32_t*>(b.row(y))[x]; };
  EXPECT_EQ(px(5, 10), 0xFF000000u);  // floor(11 / 2)
  EXPECT_EQ(px(9, 14), 0xFF000000u);  // ceil(20 / 2) - 1 and ceil(30 / 2) - 1
  EXPECT_EQ(px(4, 10), 0xFFFFFFFFu);
  EXPECT_EQ(px(10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(px(5, 15), 0xFFFFFFFFu);
}
