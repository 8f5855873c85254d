/*
 * Paints the activity window's hour chart and the tray panel's heat strip with QPainter. Each item
 * holds a guarded pointer to its source object, repaints when that source signals, and at paint
 * time passes the source's data to a static painter. The static painters take every input as an
 * argument and compute no layout: bars, segments, heat bars and axis labels come from the geometry
 * functions, and the painters only fill them with colours and text.
 */
#include "tovi/ui/activity_view/activity_items.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "tovi/ui/activity/activity_geometry.h"
#include "tovi/ui/activity_view/activity_screen.h"
#include "tovi/ui/activity_view/menu_bar_panel.h"
#include "tovi/ui/look/palette.h"
#include "type_styles.h"

namespace tovi::ui {

namespace Palette = look::Palette;

ActivityHourChart::ActivityHourChart(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void ActivityHourChart::setScreen(ActivityScreen* screen) {
  // Same source: no reconnect and no screenChanged.
  if (screen_ == screen) return;
  // Drops the old connection so an earlier screen's changed no longer repaints this item.
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  // update() only schedules a repaint; paint then reads the model afresh.
  if (screen_) connect(screen_, &ActivityScreen::changed, this, [this] { update(); });
  Q_EMIT screenChanged();
  update();
}

void ActivityHourChart::paint(QPainter* painter) {
  // Without a screen the item stays blank.
  if (!screen_) return;
  paintChart(painter, QSizeF(width(), height()), screen_->model().chartBuckets(),
             screen_->model().chartLabels());
}

void ActivityHourChart::paintChart(QPainter* painter, QSizeF size,
                                   const std::vector<model::ActivityBucket>& buckets,
                                   const std::vector<ActivityChartLabel>& labels) {
  namespace M = ActivityChartMetrics;
  painter->setRenderHint(QPainter::Antialiasing);
  // Bars use a fixed-height plot at the top whatever the item's height; labels go in the strip
  // below it.
  const QSizeF plot(size.width(), M::plotHeightPoints);
  for (const ChartBar& bar : chartBars(buckets, plot)) {
    QPainterPath outline;
    outline.addRoundedRect(bar.outline, bar.cornerRadius, bar.cornerRadius);
    // save and restore bracket the clip, so each bar's rounded outline clips only its own segments
    // and the next bar starts unclipped.
    painter->save();
    painter->setClipPath(outline);
    for (const ChartSegment& s : bar.segments)
      painter->fillRect(s.rect, detail::categoryColor(s.category));
    painter->restore();
  }
  // The label strip under the bars: each text centred on its position.
  const double stripTop = M::plotHeightPoints + M::labelSpacingPoints;
  const QFont font = detail::font(12);
  const QFontMetricsF metrics(font);
  painter->setFont(font);
  painter->setPen(Palette::toviSecondary());
  for (const ActivityChartLabel& label : labels) {
    const double cx = chartLabelCenterX(label.fraction, size.width());
    // The box is as wide as the text and starts half a width left of cx, so the text is centred on
    // the label's x.
    const double w = metrics.horizontalAdvance(label.text);
    // Vertically the box is centred on stripTop plus labelCenterYPoints.
    const QRectF box(cx - w / 2, stripTop + M::labelCenterYPoints - metrics.height() / 2, w,
                     metrics.height());
    painter->drawText(box, Qt::AlignCenter, label.text);
  }
}

TodayHeatStrip::TodayHeatStrip(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void TodayHeatStrip::setPanel(MenuBarPanel* panel) {
  if (panel_ == panel) return;
  if (panel_) disconnect(panel_, nullptr, this, nullptr);
  panel_ = panel;
  // summaryChanged is the only signal that repaints the strip.
  if (panel_) connect(panel_, &MenuBarPanel::summaryChanged, this, [this] { update(); });
  Q_EMIT panelChanged();
  update();
}

void TodayHeatStrip::paint(QPainter* painter) {
  if (!panel_) return;
  paintStrip(painter, QSizeF(width(), height()), panel_->heat(), panel_->heatRange());
}

void TodayHeatStrip::paintStrip(QPainter* painter, QSizeF size,
                                const std::vector<std::uint8_t>& heat,
                                const std::optional<model::DateRange>& range) {
  namespace M = HeatStripMetrics;
  painter->setRenderHint(QPainter::Antialiasing);
  const QSizeF strip(size.width(), M::stripHeightPoints);
  // The hairline baseline is filled first so the bars paint over it.
  painter->fillRect(heatBaseline(strip), Palette::toviHairline());
  // Indexed by bar.level, so heatBars levels must lie in 0 to 5; level 0 uses the track colour.
  static const QColor* const colours[] = {&Palette::toviTrack(),   &Palette::toviHeatOne(),
                                          &Palette::toviHeatTwo(), &Palette::toviCoral(),
                                          &Palette::toviOrange(),  &Palette::toviButter()};
  // No pen: bars are filled only, with no outline.
  painter->setPen(Qt::NoPen);
  for (const HeatBar& bar : heatBars(heat, strip)) {
    painter->setBrush(*colours[bar.level]);
    painter->drawRoundedRect(bar.rect, bar.cornerRadius, bar.cornerRadius);
  }
  const QFont font = detail::font(10);
  const QFontMetricsF metrics(font);
  painter->setFont(font);
  painter->setPen(Palette::toviSecondary());
  const double axisTop = M::stripHeightPoints + M::spacingPoints;
  const auto measure = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
  for (const AxisLabel& label : heatAxisLabels(range, size.width(), measure))
    painter->drawText(QPointF(label.x, axisTop + metrics.ascent()), label.text);
}

}  // namespace tovi::ui
