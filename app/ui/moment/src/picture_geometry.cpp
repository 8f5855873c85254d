#include "tovi/ui/moment/picture_geometry.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

#include "tovi/ui/moment/reading_order.h"

namespace tovi::ui {

QRectF fittedPictureRect(const QSizeF& frame, const QSize& picture) {
  // A picture or frame without area lays out nothing (and never divides by zero).
  if (picture.width() <= 0 || picture.height() <= 0) return {};
  if (!(frame.width() > 0) || !(frame.height() > 0) || !std::isfinite(frame.width()) ||
      !std::isfinite(frame.height()))
    return {};
  const double scale = std::min(frame.width() / picture.width(), frame.height() / picture.height());
  const double w = scale * picture.width(), h = scale * picture.height();
  return QRectF((frame.width() - w) / 2, (frame.height() - h) / 2, w, h);
}

QRectF boxInFrame(const QRectF& box, const QRectF& fitted) {
  if (fitted.isEmpty()) return {};
  return QRectF(fitted.x() + box.x() * fitted.width(), fitted.y() + box.y() * fitted.height(),
                box.width() * fitted.width(), box.height() * fitted.height());
}

PictureText::PictureText(const std::vector<model::TextLine>& lines)
    : ordered_(TextReadingOrder::order(lines)) {}

std::optional<std::size_t> PictureText::lineAt(const QPointF& point, const QRectF& fitted) const {
  if (fitted.isEmpty()) return std::nullopt;
  std::optional<std::size_t> best;
  double bestArea = 0;
  for (std::size_t i = 0; i < ordered_.size(); ++i) {
    const QRectF r = boxInFrame(ordered_[i].box, fitted);
    if (!r.contains(point)) continue;
    const double area = r.width() * r.height();
    if (!best || area < bestArea) {  // the innermost of overlapping boxes
      best = i;
      bestArea = area;
    }
  }
  return best;
}

QString PictureText::text(std::size_t anchor, std::size_t focus) const {
  if (ordered_.empty()) return {};
  const std::size_t first = std::min({anchor, focus, ordered_.size() - 1});
  const std::size_t last = std::min(std::max(anchor, focus), ordered_.size() - 1);
  QStringList texts;
  for (std::size_t i = first; i <= last; ++i) texts << ordered_[i].text;
  return texts.join(QLatin1Char('\n'));
}

}  // namespace tovi::ui
