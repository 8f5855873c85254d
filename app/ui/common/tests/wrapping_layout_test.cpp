// Items wrapped into rows: where each lands, the rows and the container's size.
#include <gtest/gtest.h>

#include "tovi/ui/common/wrapping_layout.h"

namespace tovi::ui {
namespace {

// Both calls get the same sizes, with gaps of 4 in each direction. In "wraps the third", 40 + 4 +
// 40 = 84, and adding 4 + 30 would make 118, more than 100. So the third item starts a row at y =
// 20 + 4 = 24, and the total height is 24 + 10 = 34.
TEST(WrappingLayout, ArrangeTable) {
  const WrappingLayout layout{4, 4};
  const struct {
    const char* name;
    std::vector<QSizeF> sizes;
    std::optional<double> width;
    std::vector<QPointF> corners;  // within bounds at the origin, as wide as `width` (or 1000)
    QSizeF size;
  } cases[] = {
      {"wraps the third",
       {{40, 20}, {40, 20}, {30, 10}},
       100,
       {{0, 0}, {44, 0}, {0, 24}},
       {100, 34}},
      {"unbounded is one row",
       {{40, 20}, {40, 20}, {30, 10}},
       std::nullopt,
       {{0, 0}, {44, 0}, {88, 0}},
       {118, 20}},
      {"too wide stays alone", {{120, 10}, {10, 10}}, 100, {{0, 0}, {0, 14}}, {100, 24}},
      {"too wide after another",
       {{10, 10}, {120, 10}, {10, 10}},
       100,
       {{0, 0}, {0, 14}, {0, 28}},
       {100, 38}},
      {"exact fit stays", {{48, 10}, {48, 10}}, 100, {{0, 0}, {52, 0}}, {100, 10}},
      {"tallest sets the row",
       {{10, 10}, {30, 30}, {80, 5}},
       100,
       {{0, 0}, {14, 0}, {0, 34}},
       {100, 39}},
      {"no items", {}, 100, {}, {100, 0}},
      {"no items unbounded", {}, std::nullopt, {}, {0, 0}},
  };
  // A bounded width is always reported as the width, even when the widest row is 84, while
  // unbounded cases report their widest row. Unbounded cases are placed within 1000 so they stay
  // on one row.
  for (const auto& c : cases) {
    EXPECT_EQ(layout.sizeThatFits(c.sizes, c.width), c.size) << c.name;
    EXPECT_EQ(layout.place(c.sizes, QRectF(0, 0, c.width.value_or(1000), 500)), c.corners)
        << c.name;
  }
}

// Rows keep their width (40 + 4 + 40 = 84), their height and their y. place() shifts every corner
// by the origin of the bounds, here (10, 5).
TEST(WrappingLayout, RowsRecordTheirItemsAndPlacingFollowsTheBounds) {
  const WrappingLayout layout{4, 4};
  const auto rows = layout.arrange({{40, 20}, {40, 20}, {30, 10}}, 100);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].width, 84);
  EXPECT_EQ(rows[0].height, 20);
  EXPECT_EQ(rows[1].y, 24);
  EXPECT_EQ(rows[1].items, (std::vector<WrappingLayout::Item>{{2, 0, {30, 10}}}));
  const std::vector<QPointF> corners{{10, 5}, {54, 5}, {10, 29}};
  EXPECT_EQ(layout.place({{40, 20}, {40, 20}, {30, 10}}, QRectF(10, 5, 100, 100)), corners);
}

}  // namespace
}  // namespace tovi::ui
