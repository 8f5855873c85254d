#include "tovi/ui/look/tovi_mark.h"

#include <QtGui/QPainterPathStroker>

#include <algorithm>

namespace tovi::ui::look {

QPainterPath ToviMark::path(const QRectF& rect) const {
  const double s = std::min(rect.width(), rect.height());
  const QPointF c = rect.center();
  QPainterPath rings;
  for (double f : radiusFractions) {
    const double r = s * f;
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // QPainterPath's angles grow counter-clockwise on screen: the upper half runs from 180 degrees
    // through the top to 0, the lower arc from 180 down through the bottom to the aperture.
    rings.moveTo(c.x() - r, c.y());
    rings.arcTo(circle, 180, -180);
    rings.moveTo(c.x() - r, c.y());
    rings.arcTo(circle, 180, 180 - apertureDegrees);
  }
  QPainterPathStroker stroker;
  stroker.setWidth(s * strokeFraction);
  stroker.setCapStyle(Qt::FlatCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  stroker.setMiterLimit(joinMiterLimit);
  QPainterPath outline = stroker.createStroke(rings);
  const double barWidth = s * barWidthFraction, barHeight = s * strokeFraction;
  QPainterPath bar;
  bar.addRect(QRectF(c.x() - barWidth / 2, c.y() - barHeight / 2, barWidth, barHeight));
  QPainterPath mark = outline.united(bar);
  mark.setFillRule(Qt::WindingFill);
  return mark;
}

}  // namespace tovi::ui::look
