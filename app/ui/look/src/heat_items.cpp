/*
 * Two Qt Quick painted items that draw heat art as images scaled to the window's device pixel
 * ratio and centred in their box: one shows the welcome art at a settable time, the other a
 * progress mark for a heated count. Each setter returns early on an unchanged value; otherwise it
 * emits its signal and calls update() to schedule a repaint. The welcome item keeps its resting
 * frame in resting_ after first drawing it.
 */
#include "tovi/ui/look/heat_items.h"

#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>

#include <algorithm>

#include "tovi/ui/look/heat_art.h"

namespace tovi::ui::look {
namespace {

// Uses a ratio of 1 while the item has no window, so painting before the item is shown still
// produces an image.
double displayScale(const QQuickItem* item) {
  return item->window() ? item->window()->effectiveDevicePixelRatio() : 1;
}

// Centres by device-independent size: a 200x200 pixel image at ratio 2 in a 150x150 box is drawn
// as 100x100 at (25, 25). An image larger than the box gets negative offsets and overflows equally
// on both sides.
void drawCentred(QPainter* painter, const QImage& image, QSizeF box) {
  if (image.isNull()) return;
  const QSizeF shown = image.deviceIndependentSize();
  painter->drawImage(
      QRectF(QPointF((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2),
             shown),
      image);
}

}  // namespace

WelcomeArtImage::WelcomeArtImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setImplicitSize(WelcomeArt::size.width(), WelcomeArt::size.height());
}

double WelcomeArtImage::duration() const { return WelcomeArt::duration; }

void WelcomeArtImage::setTime(double time) {
  if (time_ == time) return;
  time_ = time;
  Q_EMIT timeChanged();
  update();
}

void WelcomeArtImage::paint(QPainter* painter) {
  const double scale = displayScale(this);
  QImage image;
  if (resting()) {
    // The resting frame is made once, at the scale of that moment.
    if (resting_.isNull())
      resting_ = HeatCanvas::render(WelcomeArt::strokes(duration()), WelcomeArt::size, scale,
                                    WelcomeArt::development);
    image = resting_;
  } else {
    // While not resting, every paint renders a new frame for time_; nothing is cached on this
    // path.
    image = HeatCanvas::render(WelcomeArt::strokes(time_), WelcomeArt::size, scale,
                               WelcomeArt::development);
  }
  drawCentred(painter, image, size());
}

ProgressMarkImage::ProgressMarkImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setImplicitSize(30, 30);
}

void ProgressMarkImage::setHeated(int heated) {
  if (heated_ == heated) return;
  heated_ = heated;
  Q_EMIT heatedChanged();
  update();
}

void ProgressMarkImage::paint(QPainter* painter) {
  const double side = std::min(width(), height());
  // A zero-sized or collapsed item draws nothing rather than asking the art for a zero-sized
  // image.
  if (side <= 0) return;
  // The art is sized from the smaller side, so a 30x60 item asks for side 30 and centres the
  // result vertically.
  drawCentred(painter, ProgressMarkArt::image(heated_, side, displayScale(this)), size());
}

}  // namespace tovi::ui::look
