#pragma once
// The two painted charts: the activity window's stacked hour chart with its axis labels, and the
// tray panel's heat strip with its hour axis. Both only fill the geometry of activity_geometry.h.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QPointer>
#include <QtQuick/QQuickPaintedItem>

#include <optional>
#include <vector>

#include "tovi/model/activity.h"
#include "tovi/model/date_range.h"
#include "tovi/ui/activity/activity_model.h"
#include "tovi/ui/activity_view/activity_screen.h"
#include "tovi/ui/activity_view/menu_bar_panel.h"

namespace tovi::ui {

class ActivityHourChart : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tovi::ui::ActivityScreen* screen READ screen WRITE setScreen NOTIFY screenChanged)

 public:
  explicit ActivityHourChart(QQuickItem* parent = nullptr);
  ActivityScreen* screen() const { return screen_; }
  void setScreen(ActivityScreen* screen);
  void paint(QPainter* painter) override;

  // Paints buckets and labels into a canvas of `size` (bars on top, labels in the strip below).
  static void paintChart(QPainter* painter, QSizeF size,
                         const std::vector<model::ActivityBucket>& buckets,
                         const std::vector<ActivityChartLabel>& labels);

 Q_SIGNALS:
  void screenChanged();

 private:
  QPointer<ActivityScreen> screen_;
};

class TodayHeatStrip : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tovi::ui::MenuBarPanel* panel READ panel WRITE setPanel NOTIFY panelChanged)

 public:
  explicit TodayHeatStrip(QQuickItem* parent = nullptr);
  MenuBarPanel* panel() const { return panel_; }
  void setPanel(MenuBarPanel* panel);
  void paint(QPainter* painter) override;

  static void paintStrip(QPainter* painter, QSizeF size, const std::vector<std::uint8_t>& heat,
                         const std::optional<model::DateRange>& range);

 Q_SIGNALS:
  void panelChanged();

 private:
  QPointer<MenuBarPanel> panel_;
};

}  // namespace tovi::ui
