#pragma once
// The timeline's zoom scales and the constants of its geometry.
#include <QtCore/QString>

#include <array>
#include <optional>

namespace tovi::ui {

enum class TimelineScale { hour, sixHours, day, month };

inline constexpr std::array<TimelineScale, 4> allTimelineScales{
    TimelineScale::hour, TimelineScale::sixHours, TimelineScale::day, TimelineScale::month};

// "hour", "sixHours", "day", "month".
QString rawValue(TimelineScale scale);
std::optional<TimelineScale> timelineScaleFromRaw(const QString& raw);
// The time span a named scale fits into the track, in seconds; none for the month.
std::optional<double> spanSeconds(TimelineScale scale);

namespace TimelineMetrics {

// Points between two neighbouring frames when a timeline opens.
inline constexpr double defaultPointsPerFrame = 6;
inline constexpr double minPointsPerFrame = 2;
inline constexpr double maxPointsPerFrame = 24;

// The scrubber track inside a surface: the dock's margins (20 each side), its row insets (24
// each side), the zoom column (176) and the gap before it (16); never negative.
constexpr double trackWidth(double surfaceWidth) {
  const double width = surfaceWidth - 40 - 48 - 176 - 16;
  return width > 0 ? width : 0;
}

}  // namespace TimelineMetrics

}  // namespace tovi::ui
