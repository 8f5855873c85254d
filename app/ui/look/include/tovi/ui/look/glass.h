#pragma once
// How glass surfaces look on this system. A surface has three looks:
//   glass     the blurred backdrop under its shape, tinted, with an inner hairline;
//   material  the blurred backdrop under its shape with the plain hairline (the user asked for
//             less transparency);
//   opaque    the ground colour with the hairline, wherever there is no blurred backdrop to show
//             (no overlay backdrop, or a surface over the timeline's own picture) or panels are
//             made opaque on purpose. Text behind a surface never shows through sharp.
// The overlay hands its blurred backdrop (the screen as it was, blurred once when the overlay
// opened) to Glass::shared(); GlassPanel (QML) reads it through the Glass singleton.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtQuick/QQuickPaintedItem>

class QQmlEngine;
class QJSEngine;

namespace tovi::ui::look {

class Glass : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool hasBackdrop READ hasBackdrop NOTIFY backdropChanged)
  Q_PROPERTY(bool reduceTransparency READ reduceTransparency WRITE setReduceTransparency NOTIFY
                 reduceTransparencyChanged)
  Q_PROPERTY(bool opaquePanels READ opaquePanels WRITE setOpaquePanels NOTIFY opaquePanelsChanged)

 public:
  enum Look { GlassLook, MaterialLook, OpaqueLook };
  Q_ENUM(Look)

  // A surface's look: opaque when panels are made opaque or no blurred backdrop lies under it,
  // else material when transparency is reduced, else glass.
  Q_INVOKABLE static Look lookFor(bool opaquePanels, bool reduceTransparency, bool blurBehind);

  static Glass& shared();
  static Glass* create(QQmlEngine*, QJSEngine*);

  // The blurred screen under the overlay, in device pixels of the overlay's window; a null image
  // when there is none (the overlay is closed or its blur is not done yet).
  const QImage& backdrop() const { return backdrop_; }
  void setBackdrop(QImage blurred);
  bool hasBackdrop() const { return !backdrop_.isNull(); }
  bool reduceTransparency() const { return reduceTransparency_; }
  void setReduceTransparency(bool reduce);
  bool opaquePanels() const { return opaquePanels_; }
  void setOpaquePanels(bool opaque);

 Q_SIGNALS:
  void backdropChanged();
  void reduceTransparencyChanged();
  void opaquePanelsChanged();

 private:
  explicit Glass(QObject* parent = nullptr) : QObject(parent) {}
  QImage backdrop_;
  bool reduceTransparency_ = false;
  bool opaquePanels_ = false;
};

// The part of the blurred backdrop that lies under the item, in a rounded rectangle of `radius`.
class GlassBackdrop : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

 public:
  explicit GlassBackdrop(QQuickItem* parent = nullptr);
  double radius() const { return radius_; }
  void setRadius(double radius);
  void paint(QPainter* painter) override;

  // The source rectangle of a backdrop `backdropSize` pixels wide for an item at `scene` (logical
  // pixels) in a window `windowSize` wide.
  static QRectF sourceRect(const QRectF& scene, const QSizeF& windowSize,
                           const QSize& backdropSize);

 Q_SIGNALS:
  void radiusChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  double radius_ = 0;
};

// The dark palette of the application's controls and tooltips (Qt Quick Controls read the
// application palette): text and bases from the one palette, so a tooltip is light text on a
// dark ground like everything else.
QPalette darkPalette();
// Makes it the application's palette; once per process, before the first window shows.
void useDarkPalette();

}  // namespace tovi::ui::look
