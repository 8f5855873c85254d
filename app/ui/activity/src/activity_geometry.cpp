/*
 * Turns activity buckets, list durations and heat levels into rectangles and label positions in
 * points, which the painted items only fill. Every function is free-standing and keeps no state;
 * all they share are the metric constants of their namespaces. Chart bars are scaled against the
 * largest bucket total and list bars against the longest duration, each with a one-second floor so
 * an all-zero input divides by one rather than zero. The heat axis places its labels right to
 * left, each one narrowing the room left for the next.
 */
#include "tovi/ui/activity/activity_geometry.h"

#include <algorithm>
#include <cstdio>

namespace tovi::ui {

using model::ActivityBucket;
using model::allActivityCategories;

// Traced for 24 buckets on a 480-pt canvas: each slot is 20 pt, the bar 20 × 0.6 = 12 pt (within 8
// to 48), placed at x = 4 + 20i, with corners of min(6, 6) = 6 pt.
std::vector<ChartBar> chartBars(const std::vector<ActivityBucket>& buckets, QSizeF size) {
  namespace M = ActivityChartMetrics;
  std::vector<ChartBar> bars;
  if (buckets.empty() || size.width() <= 0 || size.height() <= 0) return bars;
  const double n = static_cast<double>(buckets.size());
  const double slot = size.width() / n;
  const double barWidth = std::min(std::max(M::minimumBarWidthPoints, slot * M::barWidthFraction),
                                   M::maximumBarWidthPoints);
  double largest = 0;
  for (const ActivityBucket& b : buckets) largest = std::max(largest, b.total());
  const double scale = std::max(largest, M::minimumScaleSeconds);
  const double h = size.height();
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const ActivityBucket& bucket = buckets[i];
    const double barHeight = h * bucket.total() / scale;
    // Written as a negated comparison so a NaN height is skipped too; bars of 1 pt or less are
    // dropped, which drops every bar when all totals are zero.
    if (!(barHeight > M::minimumBarHeightPoints)) continue;
    ChartBar bar;
    bar.bucket = i;
    const double x = slot * static_cast<double>(i) + (slot - barWidth) / M::centerDivisor;
    bar.outline = QRectF(x, h - barHeight, barWidth, barHeight);
    bar.cornerRadius = std::min(barWidth / M::centerDivisor, M::maximumCornerRadiusPoints);
    // Segments stack upward from the bottom edge in category order, each scaled like the bar; a
    // category that is absent or has no positive time adds nothing.
    double top = h;
    for (const auto category : allActivityCategories) {
      const auto found = bucket.byCategory.find(category);
      if (found == bucket.byCategory.end() || !(found->second > 0)) continue;
      const double segment = h * found->second / scale;
      top -= segment;
      bar.segments.push_back({category, QRectF(x, top, barWidth, segment)});
    }
    bars.push_back(std::move(bar));
  }
  return bars;
}

// Clamps the centre to 20 pt inside each edge: on 300 pt, 0.01 gives 20 and 1.0 gives 280. On a
// chart narrower than 40 pt the right bound wins.
double chartLabelCenterX(double fraction, double width) {
  namespace M = ActivityChartMetrics;
  return std::min(width - M::labelEdgeInsetPoints,
                  std::max(M::labelEdgeInsetPoints, fraction * width));
}

bool chartIsEmpty(const std::vector<ActivityBucket>& buckets) {
  return std::none_of(buckets.begin(), buckets.end(),
                      [](const ActivityBucket& b) { return b.total() > 0; });
}

double listScale(const std::vector<double>& durations) {
  double largest = ActivityListMetrics::minimumScaleSeconds;
  for (double d : durations) largest = std::max(largest, d);
  return largest;
}

// The scale is floored again for callers that pass one below 1 s. Traced: 30 s against 120 s over
// 200 pt gives 50 pt; zero time still gets 2 pt.
double listBarWidth(double duration, double scale, double available) {
  const double safeScale = std::max(scale, ActivityListMetrics::minimumScaleSeconds);
  return std::max(ActivityListMetrics::minimumBarWidthPoints, available * duration / safeScale);
}

QRectF heatBaseline(QSizeF size) { return QRectF(0, size.height() - 1, size.width(), 1); }

std::vector<HeatBar> heatBars(const std::vector<std::uint8_t>& heat, QSizeF size) {
  namespace M = HeatStripMetrics;
  std::vector<HeatBar> bars;
  if (heat.empty() || size.width() <= 0) return bars;
  const double slot = size.width() / static_cast<double>(heat.size());
  // Capped at the slot so the 1-pt minimum never makes neighbours overlap: 24 levels on 240 pt
  // give slots of 10 pt and bars of 7.4 pt, offset 1.3 pt.
  const double barWidth =
      std::min(std::max(M::minimumBarWidthPoints, slot * M::barWidthFraction), slot);
  const int top = static_cast<int>(std::size(M::levelHeightFractions)) - 1;
  for (std::size_t i = 0; i < heat.size(); ++i) {
    if (heat[i] == 0) continue;
    // top is 5, the last index of the height fractions, so a level of 9 draws at full height as
    // level 5.
    const int k = std::min(static_cast<int>(heat[i]), top);
    const double barHeight = size.height() * M::levelHeightFractions[k];
    HeatBar bar;
    bar.level = k;
    bar.rect = QRectF(slot * static_cast<double>(i) + (slot - barWidth) / M::centerDivisor,
                      size.height() - barHeight, barWidth, barHeight);
    bar.cornerRadius = std::min(barWidth / M::centerDivisor, M::maximumCornerRadiusPoints);
    bars.push_back(bar);
  }
  return bars;
}

std::vector<AxisLabel> heatAxisLabels(const std::optional<model::DateRange>& range, double width,
                                      const std::function<double(const QString&)>& textWidth,
                                      const LocalCalendar& calendar) {
  namespace M = HeatStripMetrics;
  std::vector<AxisLabel> labels;
  if (!range) return labels;
  const QString now = QStringLiteral("Now");
  const double nowWidth = textWidth(now);
  labels.push_back({now, width - nowWidth});
  const double span = static_cast<double>(range->lower.msecsTo(range->upper)) / 1000.0;
  if (!(span > 0)) return labels;
  const QDate day = calendar.local(range->lower).date();
  // limit is the rightmost point the next label's right edge may reach; it starts 8 pt left of Now
  // and moves to 8 pt left of each label placed.
  double limit = width - nowWidth - M::labelGapPoints;
  for (int h = M::hoursPerDay - M::hoursPerLabel; h >= 0; h -= M::hoursPerLabel) {
    // The instant the wall clock shows the hour, so a label stands at the time it names also on
    // a day the clocks change.
    const auto t = calendar.instant(day, QTime(h, 0));
    if (!t) continue;
    const double q = static_cast<double>(range->lower.msecsTo(*t)) / 1000.0 / span;
    // Hours outside the half-open range are skipped; for a 24-hour range from local midnight on
    // 300 pt, 18:00 lands at q 0.75, x 225.
    if (!(q >= 0 && q < 1)) continue;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:00", h);
    const QString label = QString::fromLatin1(text);
    const double x = width * q;
    if (x + textWidth(label) <= limit) {
      labels.push_back({label, x});
      limit = x - M::labelGapPoints;
    }
  }
  return labels;
}

}  // namespace tovi::ui
