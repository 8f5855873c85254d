#pragma once
// The month scale drawn: one column per day of the month, 24 hour cells per column coloured by
// heat, hours after the reference time muted; the month's name and the cursor's hour above, day
// numbers below; hover, cursor, clicks and wheel steps go to the timeline's month actions.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QPointer>
#include <QtQuick/QQuickPaintedItem>

#include <optional>

#include "tovi/ui/timeline/month_grid.h"
#include "tovi/ui/timeline_view/timeline_screen.h"

namespace tovi::ui {

class TimelineMonthGrid : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tovi::ui::TimelineScreen* screen READ screen WRITE setScreen NOTIFY screenChanged)
  Q_PROPERTY(QString cursorText READ cursorText NOTIFY stateChanged)

 public:
  explicit TimelineMonthGrid(QQuickItem* parent = nullptr);
  TimelineScreen* screen() const { return screen_; }
  void setScreen(TimelineScreen* screen);
  QString cursorText() const { return state_ ? state_->cursorText : QString(); }
  const std::optional<TimelineMonthCell>& hover() const { return hover_; }
  void paint(QPainter* painter) override;

  // Draws a state at a size (also used by the benchmark).
  static void draw(QPainter* painter, const TimelineMonthGridState& state, QSizeF size,
                   const std::optional<TimelineMonthCell>& hover, const QString& hoverText);

 Q_SIGNALS:
  void screenChanged();
  void stateChanged();

 protected:
  void hoverMoveEvent(QHoverEvent* event) override;
  void hoverLeaveEvent(QHoverEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void refresh();
  TimelineMonthLayout layout() const;

  QPointer<TimelineScreen> screen_;
  std::optional<TimelineMonthGridState> state_;
  std::optional<TimelineMonthCell> hover_;
  MonthWheel wheel_;
};

}  // namespace tovi::ui
