#pragma once
// The product mark as a filled shape: three concentric rings, each open on its lower right,
// crossed by one horizontal bar. Drawn flat wherever the mark stands for the product.
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

#include <vector>

namespace tovi::ui::look {

struct ToviMark {
  double strokeFraction = 0.065;  // ring stroke and bar height, of the short side
  std::vector<double> radiusFractions{0.42, 0.28, 0.14};  // ring radii to the stroke's centre line
  double barWidthFraction = 0.905;
  double apertureDegrees = 38;  // where each ring's lower arc ends, below the right-hand horizontal
  double joinMiterLimit = 10;

  // The filled outline of the mark centred in `rect` (y downwards).
  QPainterPath path(const QRectF& rect) const;
};

}  // namespace tovi::ui::look
