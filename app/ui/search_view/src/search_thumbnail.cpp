/*
 * Paints one search hit's captured picture into a rounded card: the picture scaled whole and
 * centred, the marks of its matched lines over it, and a hairline border. The picture is looked up
 * by hit id in the screen's model on every paint. setScreen and setHitId both emit pictureChanged
 * and repaint, and so does the screen's imagesChanged signal, so a picture that arrives after the
 * card is shown appears without another call.
 */
#include "tovi/ui/search_view/search_thumbnail.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

#include "tovi/ui/common/term_marks.h"
#include "tovi/ui/look/palette.h"

namespace tovi::ui {

// Smooths the edges of the rounded clip and border on the painted item.
SearchThumbnail::SearchThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void SearchThumbnail::setScreen(SearchScreen* screen) {
  // The same screen again returns before any signal fires.
  if (screen == screen_) return;
  // Drops every connection from the old screen to this item, so an earlier screen's imagesChanged
  // no longer repaints it.
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (screen_)
    connect(screen_, &SearchScreen::imagesChanged, this, [this] {
      Q_EMIT pictureChanged();
      update();
    });
  Q_EMIT screenChanged();
  Q_EMIT pictureChanged();
  update();
}

void SearchThumbnail::setHitId(qint64 id) {
  // An unchanged id emits nothing and does not repaint.
  if (id == hitId_) return;
  hitId_ = id;
  Q_EMIT hitIdChanged();
  Q_EMIT pictureChanged();
  update();
}

bool SearchThumbnail::hasPicture() const {
  // True once the model holds an entry for the id, even one that paint would skip as null or too
  // short.
  return screen_ && screen_->model().images().contains(hitId_);
}

QRectF SearchThumbnail::fitted(QSizeF picture, QRectF area) {
  // A picture with no width or height, or an empty area, yields an empty rectangle and so nothing
  // is drawn.
  if (picture.width() <= 0 || picture.height() <= 0 || area.isEmpty()) return {};
  // The smaller scale keeps the whole picture inside the area: a 2000×1000 picture in 160×100
  // gives min(0.08, 0.1) = 0.08, so 160×80 centred at y = 10, with bands above and below.
  const double s = std::min(area.width() / picture.width(), area.height() / picture.height());
  const QSizeF size(s * picture.width(), s * picture.height());
  return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                size.width(), size.height());
}

void SearchThumbnail::paint(QPainter* painter) {
  const QRectF area(0, 0, width(), height());
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(area, cornerRadius, cornerRadius);
  // The clip is saved and restored, so the border drawn later is not clipped.
  painter->save();
  painter->setClipPath(clip);
  painter->fillRect(area, look::Palette::toviSurface());
  if (screen_) {
    const auto& images = screen_->model().images();
    const auto found = images.find(hitId_);
    // A buffer too short for its rows is never read.
    if (found != images.end() && !found->second.isNull() &&
        found->second.bytesPerLine >= found->second.width * 4 &&
        found->second.pixels.size() >=
            qsizetype(found->second.bytesPerLine) * found->second.height) {
      const model::MemoryImage& image = found->second;
      // The QImage wraps the model's pixels without copying them, and it lives only for the
      // drawImage call.
      const QImage view(reinterpret_cast<const uchar*>(image.pixels.constData()), image.width,
                        image.height, image.bytesPerLine, QImage::Format_RGB32);
      const QRectF target = fitted(QSizeF(image.width, image.height), area);
      painter->drawImage(target, view);
      // The marks of the matched lines, on the picture and never on the bands.
      for (const model::SearchHit& hit : screen_->model().displayedHits()) {
        // Only the displayed hit with this card's id gives marks, and the loop stops at the first
        // one.
        if (hit.id() != hitId_) continue;
        painter->setPen(Qt::NoPen);
        painter->setBrush(look::Palette::toviMatchMark());
        for (const model::TextLine& line : hit.matchedLines) {
          // Marks are placed within target, the picture's drawn rectangle, so they follow the
          // picture and not the card.
          const MatchMark m = matchMark(line.box, target);
          painter->drawRoundedRect(m.rect, m.cornerRadius, m.cornerRadius);
        }
        break;
      }
    }
  }
  painter->restore();
  // The hairline border, inside the edge.
  const double hairline = look::ControlMetrics::hairlinePoints;
  // The pen is centred on the path, so insetting by half its width keeps the whole stroke inside
  // the card. The radius shrinks by the same amount so the corners stay concentric with the clip.
  const QRectF inner = area.adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2);
  painter->setPen(QPen(look::Palette::toviHairline(), hairline));
  painter->setBrush(Qt::NoBrush);
  painter->drawRoundedRect(inner, cornerRadius - hairline / 2, cornerRadius - hairline / 2);
}

}  // namespace tovi::ui
