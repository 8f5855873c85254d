#pragma once
// Where the activity chart's bars, the lists' duration bars and the panel's heat strip and hour
// axis stand, as plain rectangles in points (origin at the top left, bars standing on the bottom
// edge). The painted items only fill what these functions return.
#include <QtCore/QDateTime>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tovi/model/activity.h"
#include "tovi/model/date_range.h"
#include "tovi/ui/common/local_calendar.h"

namespace tovi::ui {

// The hour chart of the activity window: one stacked bar per bucket over a strip of labels.
namespace ActivityChartMetrics {
inline constexpr double plotHeightPoints = 190;
inline constexpr double labelHeightPoints = 16;
inline constexpr double labelSpacingPoints = 8;
inline constexpr double labelEdgeInsetPoints = 20;
inline constexpr double labelCenterYPoints = 8;
inline constexpr double maximumBarWidthPoints = 48;
inline constexpr double minimumBarWidthPoints = 8;
inline constexpr double barWidthFraction = 0.6;
inline constexpr double minimumBarHeightPoints = 1;
inline constexpr double minimumScaleSeconds = 1;
inline constexpr double centerDivisor = 2;
inline constexpr double maximumCornerRadiusPoints = 6;
}  // namespace ActivityChartMetrics

struct ChartSegment {
  model::ActivityCategory category = model::ActivityCategory::other;
  QRectF rect;
  friend bool operator==(const ChartSegment&, const ChartSegment&) = default;
};

// One drawn bar: its rounded outline (the clip of its segments) and its segments, bottom to top.
struct ChartBar {
  std::size_t bucket = 0;  // index of the bucket it stands for
  QRectF outline;
  double cornerRadius = 0;
  std::vector<ChartSegment> segments;
};

// The bars of `buckets` on a canvas of `size`. Buckets whose bar would be 1 pt tall or less draw
// nothing; categories without time leave no segment. Stacking order: building, reading, talking,
// other.
std::vector<ChartBar> chartBars(const std::vector<model::ActivityBucket>& buckets, QSizeF size);
// The centre of an axis label at `fraction` of a chart `width` wide, kept 20 pt from either side.
double chartLabelCenterX(double fraction, double width);
// True when no bucket holds any time: the chart shows its empty text.
bool chartIsEmpty(const std::vector<model::ActivityBucket>& buckets);

// The ranked lists of the activity window.
namespace ActivityListMetrics {
inline constexpr double rowHeightPoints = 30;
inline constexpr double iconSizePoints = 18;
inline constexpr double barHeightPoints = 3;
inline constexpr double minimumBarWidthPoints = 2;
inline constexpr double minimumScaleSeconds = 1;
inline constexpr double durationColumnWidthPoints = 64;
}  // namespace ActivityListMetrics

// The scale of a list: its longest duration, at least 1 s.
double listScale(const std::vector<double>& durations);
// The filled width of a row's bar in `available` points: at least 2 pt.
double listBarWidth(double duration, double scale, double available);

// Today's heat strip of the tray panel.
namespace HeatStripMetrics {
inline constexpr double stripHeightPoints = 28;
inline constexpr double axisHeightPoints = 12;
inline constexpr double spacingPoints = 4;
inline constexpr double minimumBarWidthPoints = 1;
inline constexpr double barWidthFraction = 0.74;
inline constexpr double centerDivisor = 2;
inline constexpr double maximumCornerRadiusPoints = 6;
inline constexpr int hoursPerLabel = 6;
inline constexpr int hoursPerDay = 24;
inline constexpr double labelGapPoints = 8;
inline constexpr double levelHeightFractions[6] = {0, 0.28, 0.44, 0.62, 0.82, 1.0};
}  // namespace HeatStripMetrics

struct HeatBar {
  int level = 0;  // 1 to 5: the colour and height used
  QRectF rect;
  double cornerRadius = 0;
};

// The baseline under the strip: the full width, 1 pt tall, on the bottom edge.
QRectF heatBaseline(QSizeF size);
// The bars of the levels (oldest first) on a strip of `size`; level 0 draws nothing, levels above
// 5 draw as 5.
std::vector<HeatBar> heatBars(const std::vector<std::uint8_t>& heat, QSizeF size);

struct AxisLabel {
  QString text;
  double x = 0;  // left edge of the text
  friend bool operator==(const AxisLabel&, const AxisLabel&) = default;
};

// The hour axis under the strip, laid out right to left: "Now" at the right edge, then 18:00,
// 12:00, 06:00 and 00:00 where each falls in `range`, each kept 8 pt clear of the label to its
// right (a label that does not fit gives way and the next one is tried). No range, no labels.
// `textWidth` measures a text in the axis font.
std::vector<AxisLabel> heatAxisLabels(const std::optional<model::DateRange>& range, double width,
                                      const std::function<double(const QString&)>& textWidth,
                                      const LocalCalendar& calendar = LocalCalendar());

}  // namespace tovi::ui
