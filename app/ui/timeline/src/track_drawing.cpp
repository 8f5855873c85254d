/*
 * Computes geometry for the drawn parts of a track: heat bars whose height grows with activity
 * level, the icon, name and detail placement inside a chip, and the pause mark before a chip.
 * Positions are in points, and heatBar snaps its edges to device pixels.
 */
#include "tovi/ui/timeline/track_drawing.h"

#include <algorithm>
#include <cmath>

namespace tovi::ui::TrackDrawing {

// Levels are clamped to 0..5, giving heights from 10 to 42.5 points.
double barHeight(int level) { return 10 + 6.5 * std::clamp(level, 0, 5); }

QRectF heatBar(double centreX, double pointsPerFrame, int level, double devicePixelRatio) {
  // A non-positive ratio falls back to 2.
  const double scale = devicePixelRatio > 0 ? devicePixelRatio : 2;
  // Bars leave a 1-point gap before the next frame but are never narrower than 1 point.
  const double w = std::max(pointsPerFrame - 1, 1.0);
  const double h = barHeight(level);
  // Rounding in device pixels aligns edges to the pixel grid: at ratio 2, centre 10.3 and width 4
  // give x = round(16.6)/2 = 8.5.
  const double x = std::round((centreX - w / 2) * scale) / scale;
  const double width = std::round(w * scale) / scale;
  return {x, barsBottom - h, width, h};
}

ChipContent chipContent(const QRectF& chip, double nameWidth) {
  ChipContent content;
  // Content stays at least 4 points from the view's left edge even when the chip starts off
  // screen.
  const double contentX = std::max(4.0, chip.left() + 4);
  const double visibleWidth = chip.right() - std::max(chip.left(), 0.0);
  const double room = std::max(chip.right() - 8 - contentX, 0.0);
  // Text needs at least 22 visible points and room for the name plus a 20-point icon column. The
  // detail needs 22 more: a 6-point gap and 16 points of width.
  content.showText = visibleWidth >= 22 && room >= nameWidth + 20;
  content.showDetail = content.showText && room >= nameWidth + 20 + 6 + 16;
  if (content.showText) {
    content.icon = QRectF(contentX, (chipHeight - iconPoints) / 2, iconPoints, iconPoints);
    content.nameX = contentX + 20;
    content.detailX = content.nameX + nameWidth + 6;
    content.detailWidth = content.showDetail ? chip.right() - 8 - content.detailX : 0;
    return content;
  }
  // Without text, the icon is centred and shrunk to leave 2 points on each side, and it is omitted
  // when smaller than 8 points.
  const double side = std::min(chip.width() - 4, iconPoints);
  if (side >= 8)
    content.icon = QRectF(chip.center().x() - side / 2, chip.center().y() - side / 2, side, side);
  return content;
}

QRectF pauseMark(double chipMinX, double gapWidth) {
  // The mark starts 4 points into the gap that precedes the chip.
  return {chipMinX - gapWidth + 4, 0, pauseMarkWidth, chipHeight};
}

}  // namespace tovi::ui::TrackDrawing
