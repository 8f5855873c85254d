#pragma once
// The two painted parts of the timeline screen: the selected frame's picture, scaled to cover
// the surface, and the scrubber strip (heat bars, application chips, pause marks and hour labels
// under a fixed playhead), which also takes the drags and the wheel.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QPointer>
#include <QtQuick/QQuickPaintedItem>

#include "tovi/ui/timeline_view/timeline_screen.h"

namespace tovi::ui {

class TimelinePicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tovi::ui::TimelineScreen* screen READ screen WRITE setScreen NOTIFY screenChanged)

 public:
  explicit TimelinePicture(QQuickItem* parent = nullptr);
  TimelineScreen* screen() const { return screen_; }
  void setScreen(TimelineScreen* screen);
  void paint(QPainter* painter) override;

  // The source rectangle of `image` that covers `target` keeping its aspect (the overflow cut).
  static QRectF coverSource(QSizeF image, QSizeF target);

 Q_SIGNALS:
  void screenChanged();

 private:
  QPointer<TimelineScreen> screen_;
};

class TimelineStrip : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tovi::ui::TimelineScreen* screen READ screen WRITE setScreen NOTIFY screenChanged)
  Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
  Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily)

 public:
  static constexpr double labelBand = 18;  // hour labels above the bars
  static constexpr double chipHeight = 30;
  static constexpr double chipTop = labelBand + 48 + 8;

  explicit TimelineStrip(QQuickItem* parent = nullptr);
  TimelineScreen* screen() const { return screen_; }
  void setScreen(TimelineScreen* screen);
  bool dragging() const { return dragging_; }
  QString fontFamily() const { return family_; }
  void setFontFamily(const QString& family) { family_ = family; }
  void paint(QPainter* painter) override;

  // The content x at the strip's left edge: the playhead (the middle) over the selected frame,
  // or where the drag has taken it.
  double contentX() const;

 Q_SIGNALS:
  void screenChanged();
  void draggingChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void setDragging(bool on);
  void dragTo(double sceneX);
  // Reports the leftmost visible frame to the model (for paging) whenever it changes.
  void reportVisibleLower();

  QPointer<TimelineScreen> screen_;
  QString family_;
  bool dragging_ = false;
  bool moved_ = false;
  // The drag is measured in scene coordinates, which do not move as the strip scrolls.
  double pressSceneX_ = 0;
  double originContentX_ = 0;
  double dragContentX_ = 0;
  double wheelRest_ = 0;
  std::int64_t lastVisibleLower_ = -1;
};

}  // namespace tovi::ui
