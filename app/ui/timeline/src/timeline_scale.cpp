/*
 * Maps each TimelineScale to a stable string name and back, and gives the number of seconds each
 * fixed-length scale spans.
 */
#include "tovi/ui/timeline/timeline_scale.h"

namespace tovi::ui {

QString rawValue(TimelineScale scale) {
  switch (scale) {
    case TimelineScale::hour: return QStringLiteral("hour");
    case TimelineScale::sixHours: return QStringLiteral("sixHours");
    case TimelineScale::day: return QStringLiteral("day");
    case TimelineScale::month: return QStringLiteral("month");
  }
  // Reached only for a value outside the listed enumerators.
  return {};
}

std::optional<TimelineScale> timelineScaleFromRaw(const QString& raw) {
  // Reverse lookup scans allTimelineScales, so an unknown string gives nullopt.
  for (TimelineScale scale : allTimelineScales) {
    if (rawValue(scale) == raw) return scale;
  }
  return std::nullopt;
}

std::optional<double> spanSeconds(TimelineScale scale) {
  switch (scale) {
    case TimelineScale::hour: return 3600.0;
    case TimelineScale::sixHours: return 21600.0;
    case TimelineScale::day: return 86400.0;
    // A month has no fixed length, so no span is given for it.
    case TimelineScale::month: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tovi::ui
