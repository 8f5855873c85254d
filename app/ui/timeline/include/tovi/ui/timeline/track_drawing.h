#pragma once
// Where the scrubber strip draws: the heat bar of a frame, snapped to device pixels; what an
// application chip shows (icon, name, detail) for the room it has on screen; the pause mark in
// front of a new session; the playhead. Every x is in the strip item's own coordinates (0 at its
// left edge), every y from the strip's top.
#include <QtCore/QRectF>

namespace tovi::ui::TrackDrawing {

constexpr double stripHeight = 104;
constexpr double chipHeight = 22;    // chips and pause marks from y 0
constexpr double barsBottom = 76;    // heat bars stand on this line
constexpr double hourLabelTop = 86;  // hour labels are drawn from here down
constexpr double barRadius = 1.5;    // rounded top corners of a bar
constexpr double chipRadius = 11;    // a chip not selected (a capsule)
constexpr double selectedChipRadius = 6;
constexpr double iconPoints = 14;  // chip icons are asked for at this size
constexpr double pauseMarkWidth = 70;
constexpr double stripeWidth = 4;
constexpr double stripeStep = 11.313708498984761;  // 8 points across 45-degree stripes
// The playhead: a 2 x 56 bar from y 26, a 12-point knob from y 22 ringed 3 points wide.
constexpr QRectF playheadBar(double centreX) { return {centreX - 1, 26, 2, 56}; }
constexpr QRectF playheadKnob(double centreX) { return {centreX - 6, 22, 12, 12}; }
constexpr double playheadRing = 3;

// 10 points for a quiet frame, 6.5 more per heat level (0 to 5).
double barHeight(int level);
// The bar of a frame centred at `centreX`, `pointsPerFrame` apart: max(p − 1, 1) wide, standing on
// barsBottom, its left edge and width rounded (halves away from zero) to whole device pixels.
QRectF heatBar(double centreX, double pointsPerFrame, int level, double devicePixelRatio);

// What a chip spanning `chip` (x from its first slot to its last, y 0 to 22) shows when its name
// is `nameWidth` wide: the icon and name kept 4 points inside the visible left edge (x = 0) while
// at least 22 points of the chip are visible and the room holds the icon step and the name; the
// detail as well when it holds 22 points more; else only an icon centred on the whole chip, as
// large as the chip allows up to 14 points and none under 8.
struct ChipContent {
  bool showText = false;
  bool showDetail = false;
  QRectF icon;  // empty when the chip draws no icon
  double nameX = 0;
  double detailX = 0;
  double detailWidth = 0;
};
ChipContent chipContent(const QRectF& chip, double nameWidth);

// The striped "Paused" mark in the gap in front of a chip that starts a session: 4 points after
// the previous chip, 70 wide, 22 high.
QRectF pauseMark(double chipMinX, double gapWidth);

}  // namespace tovi::ui::TrackDrawing
