#pragma once
// The scrubber strip's geometry: where each frame's centre lies, where each application chip
// begins and ends, where hour labels go and how wide the strip is; and the reverse question, the
// frame nearest an x. Every x is in points from the left edge of the first frame's slot.
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "tovi/model/timeline_track.h"
#include "tovi/ui/common/local_calendar.h"

namespace tovi::ui {

class TimelineTrackLayout {
 public:
  static constexpr double sessionGap = 78;  // in front of a chip that starts a session
  static constexpr double chipGap = 4;      // in front of any other chip but the first
  static constexpr double minLabelSpacing = 48;

  struct ChipBounds {
    model::TrackRun run;
    double minX = 0;      // where the chip's first frame slot begins
    double maxX = 0;      // where its last frame slot ends
    double gapWidth = 0;  // the space left in front of it: 0, 4 or 78
    friend bool operator==(const ChipBounds&, const ChipBounds&) = default;
  };

  struct HourLabel {
    double x = 0;  // centre of the frame that opens the hour
    QString text;  // such as 09:00
    friend bool operator==(const HourLabel&, const HourLabel&) = default;
  };

  // The empty layout: no frames, width 0, 6 points per frame.
  TimelineTrackLayout() = default;
  // A layout of the track's frames at `pointsPerFrame`; the empty layout for a track without
  // frames. Hour labels are the calendar's local hours.
  TimelineTrackLayout(const model::TimelineTrack& track, double pointsPerFrame,
                      const LocalCalendar& calendar = LocalCalendar());

  static const TimelineTrackLayout& empty();

  const std::vector<double>& frameCenters() const { return frameCenters_; }
  const std::vector<ChipBounds>& chips() const { return chips_; }
  const std::vector<HourLabel>& hourLabels() const { return hourLabels_; }
  double contentWidth() const { return contentWidth_; }
  double pointsPerFrame() const { return pointsPerFrame_; }

  // The frame whose centre is nearest `x` (the earlier on a tie); 0 with fewer than two frames.
  std::int64_t index(double x) const;

 private:
  static std::vector<HourLabel> hourLabelsFor(const model::TimelineTrack& track,
                                              const std::vector<double>& centers,
                                              const LocalCalendar& calendar);

  std::vector<double> frameCenters_;
  std::vector<ChipBounds> chips_;
  std::vector<HourLabel> hourLabels_;
  double contentWidth_ = 0;
  double pointsPerFrame_ = 6;
};

// What the scrubber compares to decide whether a new track needs a new layout.
struct TrackSignature {
  std::int64_t count = 0;
  std::optional<std::int64_t> firstID;
  std::optional<std::int64_t> lastID;
  std::int64_t segments = 0;
  QDateTime start;  // the distant past without a track
  QDateTime end;

  TrackSignature() = default;
  explicit TrackSignature(const std::optional<model::TimelineTrack>& track);
  friend bool operator==(const TrackSignature&, const TrackSignature&) = default;
};

}  // namespace tovi::ui
