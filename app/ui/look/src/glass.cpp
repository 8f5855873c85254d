/*
 * Shares one blurred backdrop image and two look switches between C++ and QML through the
 * process-wide Glass object; lookFor turns the switches into one of three looks. Each
 * GlassBackdrop item paints the part of that shared image that lies under it in the window,
 * stretched over the item and clipped to a rounded rectangle. It repaints when the backdrop is
 * replaced, its window changes, or its own geometry changes. darkPalette builds the application's
 * dark QPalette from the Palette colours, and useDarkPalette installs it.
 */
#include "tovi/ui/look/glass.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQml/QJSEngine>
#include <QtQuick/QQuickWindow>

#include <mutex>

#include "tovi/ui/look/palette.h"

namespace tovi::ui::look {

// Opaque panels, or no blur behind, settle the look before anything else; only then does
// reduceTransparency choose material over glass. Example: (false, true, true) gives MaterialLook
// and (false, false, false) gives OpaqueLook.
Glass::Look Glass::lookFor(bool opaquePanels, bool reduceTransparency, bool blurBehind) {
  if (opaquePanels || !blurBehind) return OpaqueLook;
  return reduceTransparency ? MaterialLook : GlassLook;
}

Glass& Glass::shared() {
  // Created on first use and never deleted, so every QML engine and all C++ code share one object
  // that outlives them.
  static Glass* glass = new Glass();
  return *glass;
}

// QML singleton factory: CppOwnership stops the JavaScript engine from deleting the shared object
// when it collects its wrapper.
Glass* Glass::create(QQmlEngine*, QJSEngine*) {
  Glass* glass = &shared();
  QJSEngine::setObjectOwnership(glass, QJSEngine::CppOwnership);
  return glass;
}

void Glass::setBackdrop(QImage blurred) {
  // Two null images count as no change; any other call emits, even with the same picture.
  if (blurred.isNull() && backdrop_.isNull()) return;
  backdrop_ = std::move(blurred);
  Q_EMIT backdropChanged();
}

void Glass::setReduceTransparency(bool reduce) {
  if (reduce == reduceTransparency_) return;
  reduceTransparency_ = reduce;
  Q_EMIT reduceTransparencyChanged();
}

void Glass::setOpaquePanels(bool opaque) {
  if (opaque == opaquePanels_) return;
  opaquePanels_ = opaque;
  Q_EMIT opaquePanelsChanged();
}

GlassBackdrop::GlassBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // Every backdrop item repaints whenever a new backdrop image arrives.
  connect(&Glass::shared(), &Glass::backdropChanged, this, [this] { update(); });
  // The part under the item follows it through the scene.
  connect(this, &QQuickItem::windowChanged, this, [this] { update(); });
}

void GlassBackdrop::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  Q_EMIT radiusChanged();
  update();
}

// A move or resize changes which part of the backdrop lies under the item, so it repaints.
void GlassBackdrop::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickPaintedItem::geometryChange(now, before);
  update();
}

// Scales the item's window rectangle into backdrop pixels, each axis separately. Example: window
// 800x600, backdrop 400x300, scene rect (100, 50, 200, 100) gives (50, 25, 100, 50). A window with
// no area gives an empty rect.
QRectF GlassBackdrop::sourceRect(const QRectF& scene, const QSizeF& windowSize,
                                 const QSize& backdropSize) {
  if (windowSize.width() <= 0 || windowSize.height() <= 0) return {};
  const double sx = backdropSize.width() / windowSize.width();
  const double sy = backdropSize.height() / windowSize.height();
  return {scene.x() * sx, scene.y() * sy, scene.width() * sx, scene.height() * sy};
}

// Nothing is drawn until both a backdrop and a window exist. The source part is stretched over the
// item's own area.
void GlassBackdrop::paint(QPainter* painter) {
  const QImage& backdrop = Glass::shared().backdrop();
  if (backdrop.isNull() || !window()) return;
  const QRectF area(0, 0, width(), height());
  const QRectF scene = mapRectToScene(area);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath shape;
  shape.addRoundedRect(area, radius_, radius_);
  // The same radius on both axes rounds the corners; everything outside the shape stays unpainted.
  painter->setClipPath(shape);
  painter->drawImage(area, backdrop, sourceRect(scene, window()->size(), backdrop.size()));
}

// Active and Inactive get identical colours, so an unfocused window looks the same as a focused
// one. Disabled sets only the backgrounds and the text roles, with text in the secondary colour;
// other disabled roles keep QPalette's defaults.
QPalette darkPalette() {
  QPalette p;
  const QColor ground = Palette::toviGround();
  const QColor text = Palette::toviText();
  const QColor secondary = Palette::toviSecondary();
  const QColor raised = QColor(0x23, 0x23, 0x25);  // the opaque glass of controls
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, ground);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, raised);
    p.setColor(group, QPalette::AlternateBase, ground);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Button, raised);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::BrightText, text);
    p.setColor(group, QPalette::Light, QColor(0x3a, 0x3a, 0x3d));
    p.setColor(group, QPalette::Midlight, QColor(0x2c, 0x2c, 0x2e));
    p.setColor(group, QPalette::Mid, QColor(0x1f, 0x1f, 0x21));
    p.setColor(group, QPalette::Dark, QColor(0x0a, 0x0a, 0x0b));
    p.setColor(group, QPalette::Shadow, Qt::black);
    p.setColor(group, QPalette::Highlight, Palette::toviButter());
    p.setColor(group, QPalette::HighlightedText, Palette::toviInk());
    p.setColor(group, QPalette::ToolTipBase, raised);
    p.setColor(group, QPalette::ToolTipText, text);
    p.setColor(group, QPalette::PlaceholderText, secondary);
    p.setColor(group, QPalette::Link, Palette::toviButter());
  }
  p.setColor(QPalette::Disabled, QPalette::Window, ground);
  p.setColor(QPalette::Disabled, QPalette::Base, raised);
  p.setColor(QPalette::Disabled, QPalette::Button, raised);
  p.setColor(QPalette::Disabled, QPalette::ToolTipBase, raised);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                          QPalette::ToolTipText, QPalette::PlaceholderText})
    p.setColor(QPalette::Disabled, role, secondary);
  return p;
}

void useDarkPalette() {
  // std::call_once installs the palette at most once per process, even when called from several
  // threads.
  static std::once_flag once;
  std::call_once(once, [] { QGuiApplication::setPalette(darkPalette()); });
}

}  // namespace tovi::ui::look
