/*
 * Sizes an overlay's content against a screen's visible area, centres it there, and finds the
 * screen under the pointer.
 */
#include "tovi/shell/overlay_layout.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>

namespace tovi::shell {

// Search on a 1920x1080 area gets 1080x702 (65% of each side, capped at 1080x720); other surfaces
// fill 80% by 90%.
QSizeF contentSize(const OverlaySurface& surface, const QRectF& visible) {
  if (isSearch(surface))
    return {std::min(0.65 * visible.width(), 1080.0), std::min(0.65 * visible.height(), 720.0)};
  return {0.8 * visible.width(), 0.9 * visible.height()};
}

QRectF contentRect(const OverlaySurface& surface, const QRectF& visible) {
  const QSizeF size = contentSize(surface, visible);
  return {visible.center().x() - size.width() / 2, visible.center().y() - size.height() / 2,
          size.width(), size.height()};
}

QScreen* screenWithPointer() {
  const QPoint pointer = QCursor::pos();
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().contains(pointer)) return screen;
  // When no screen holds the pointer, the primary one is used.
  return QGuiApplication::primaryScreen();
}

}  // namespace tovi::shell
