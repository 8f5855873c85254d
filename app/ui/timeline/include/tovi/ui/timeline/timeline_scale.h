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

// The dock's place in a surface: it stands `dockMargin` from the surface's left, right and
// bottom edges and insets its rows `dockRowInset`; the track row ends in the zoom column, after a
// gap.
inline constexpr double dockMargin = 20;
inline constexpr double dockRowInset = 24;
inline constexpr double zoomColumnWidth = 176;
inline constexpr double zoomColumnGap = 16;

// The scrubber track inside a row of the dock `rowWidth` wide; never negative.
constexpr double trackWidthInRow(double rowWidth) {
  const double width = rowWidth - zoomColumnWidth - zoomColumnGap;
  return width > 0 ? width : 0;
}
// The scrubber track inside a surface.
constexpr double trackWidth(double surfaceWidth) {
  return trackWidthInRow(surfaceWidth - 2 * dockMargin - 2 * dockRowInset);
}

}  // namespace TimelineMetrics

}  // namespace tovi::ui
