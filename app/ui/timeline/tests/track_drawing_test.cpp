// The strip's drawing geometry: bar heights and pixel snapping, what a chip shows for its room,
// the pause mark and the playhead.
#include <gtest/gtest.h>

#include <vector>

#include "tovi/ui/timeline/track_drawing.h"

namespace tovi::ui {
namespace {

using namespace TrackDrawing;

TEST(TrackDrawing, HeatBarsStandOnOneLineSnappedToDevicePixels) {
  struct Case {
    const char* name;
    double centre, points;
    int level;
    double ratio;
    QRectF bar;
  };
  const std::vector<Case> cases{
      {"level 0: 10 high, from 66 to 76", 10.5, 6, 0, 2, {8, 66, 5, 10}},
      {"level 5: 42.5 high, from 33.5", 10.5, 6, 5, 2, {8, 33.5, 5, 42.5}},
      {"2 points a frame: 1 wide", 10.5, 2, 1, 2, {10, 59.5, 1, 16.5}},
      {"under 2 points still 1 wide", 10.5, 1.5, 2, 2, {10, 53, 1, 23}},
      {"2x: a left edge at 7.7 starts at 7.5", 10.2, 6, 3, 2, {7.5, 46.5, 5, 29.5}},
      {"2x: a left edge at 7.8 starts at 8", 10.3, 6, 3, 2, {8, 46.5, 5, 29.5}},
      {"1x: 7.7 starts at 8", 10.2, 6, 4, 1, {8, 40, 5, 36}},
      {"1x: 7.8 starts at 8", 10.3, 6, 4, 1, {8, 40, 5, 36}},
      {"a width of 2.3 points is 2.5 on 2x", 20, 3.3, 0, 2, {19, 66, 2.5, 10}},
      {"levels past 5 are drawn as 5", 10.5, 6, 9, 2, {8, 33.5, 5, 42.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRectF bar = heatBar(c.centre, c.points, c.level, c.ratio);
    EXPECT_DOUBLE_EQ(bar.x(), c.bar.x());
    EXPECT_DOUBLE_EQ(bar.y(), c.bar.y());
    EXPECT_DOUBLE_EQ(bar.width(), c.bar.width());
    EXPECT_DOUBLE_EQ(bar.height(), c.bar.height());
    EXPECT_DOUBLE_EQ(bar.bottom(), barsBottom);
  }
}

TEST(TrackDrawing, AChipShowsWhatItsVisibleRoomHolds) {
  const double name = 40;  // the name's width
  struct Case {
    const char* name;
    QRectF chip;
    bool text, detail;
    QRectF icon;
    double nameX;
  };
  const std::vector<Case> cases{
      {"name + 32 wide: icon and name", {100, 0, 72, 22}, true, false, {104, 4, 14, 14}, 124},
      {"one point less: a centred icon", {100, 0, 71, 22}, false, false, {128.5, 4, 14, 14}, 0},
      {"name + 54 wide: the detail too", {100, 0, 94, 22}, true, true, {104, 4, 14, 14}, 124},
      {"name + 53: no detail", {100, 0, 93, 22}, true, false, {104, 4, 14, 14}, 124},
      {"30 wide: a centred 14-point icon", {100, 0, 30, 22}, false, false, {108, 4, 14, 14}, 0},
      {"16 wide: a centred 12-point icon", {100, 0, 16, 22}, false, false, {102, 5, 12, 12}, 0},
      {"under 12 wide: a bare bar", {100, 0, 11.9, 22}, false, false, {}, 0},
      // Begins 300 points left of the visible edge: the contents stay 4 points inside it.
      {"running in from the left", {-300, 0, 400, 22}, true, true, {4, 4, 14, 14}, 24},
      // Less than 22 points of it visible: no text, the icon centred on the whole chip.
      {"21 points left visible", {-300, 0, 321, 22}, false, false, {-146.5, 4, 14, 14}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChipContent content = chipContent(c.chip, name);
    EXPECT_EQ(content.showText, c.text);
    EXPECT_EQ(content.showDetail, c.detail);
    EXPECT_EQ(content.icon, c.icon);
    if (c.text) {
      EXPECT_DOUBLE_EQ(content.nameX, c.nameX);
    }
    if (c.detail) {
      EXPECT_DOUBLE_EQ(content.detailX, c.nameX + name + 6);
      EXPECT_DOUBLE_EQ(content.detailWidth, c.chip.right() - 8 - content.detailX);
    }
  }
}

TEST(TrackDrawing, PauseMarkAndPlayhead) {
  // 4 points after the previous chip, inside the 78-point gap.
  EXPECT_EQ(pauseMark(500, 78), QRectF(426, 0, 70, 22));
  // The bar spans y 26 to 82 (past the bars, above the hour labels), the knob 22 to 34.
  EXPECT_EQ(playheadBar(300), QRectF(299, 26, 2, 56));
  EXPECT_EQ(playheadKnob(300), QRectF(294, 22, 12, 12));
  EXPECT_LT(playheadBar(0).bottom(), hourLabelTop);
  EXPECT_GT(playheadBar(0).bottom(), barsBottom);
}

}  // namespace
}  // namespace tovi::ui
