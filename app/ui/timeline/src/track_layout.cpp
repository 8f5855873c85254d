/*
 * Lays a timeline track out horizontally. Frames sit side by side at a fixed width each and are
 * grouped into chips from the track's chip runs, with a wider gap where a run starts a session.
 * The constructor fills in frame centres, chip extents and total width, then derives hour labels
 * from the centres. index() maps an x position back to the nearest frame. TrackSignature
 * summarises a track by frame count, end ids, segment count and range.
 */
#include "tovi/ui/timeline/track_layout.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tovi::ui {

using model::TimelineTrack;

TimelineTrackLayout::TimelineTrackLayout(const TimelineTrack& track, double pointsPerFrame,
                                         const LocalCalendar& calendar) {
  const auto& frames = track.frames();
  const auto& segments = track.segments();
  // An empty track leaves the layout default-constructed, like empty().
  if (frames.empty()) return;
  const double p = pointsPerFrame;
  const auto frameCount = static_cast<std::int64_t>(frames.size());
  const auto segmentCount = static_cast<std::int64_t>(segments.size());

  frameCenters_.assign(frames.size(), 0.0);
  const std::vector<model::TrackRun> runs = track.chipRuns();
  chips_.reserve(runs.size());
  double x = 0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const model::TrackRun& run = runs[k];
    // No gap comes before the first chip. With 4 points per frame, a first run of 3 frames spans
    // 0..12 with centres 2, 6 and 10, and the next chip starts at 12 plus chipGap or sessionGap.
    const double gap = k == 0 ? 0 : (run.startsSession ? sessionGap : chipGap);
    x += gap;
    const double minX = x;
    // Segment and frame indices are clamped into range, so out-of-range parts of a run add no
    // width.
    for (std::int64_t s = std::max<std::int64_t>(run.segments.lower, 0);
         s <= run.segments.upper && s < segmentCount; ++s) {
      const model::IndexRange& range = segments[static_cast<std::size_t>(s)].frames;
      for (std::int64_t f = std::max<std::int64_t>(range.lower, 0);
           f <= range.upper && f < frameCount; ++f) {
        frameCenters_[static_cast<std::size_t>(f)] = x + p / 2;
        x += p;
      }
    }
    // Each chip records its run, its left and right x, and the gap before it.
    chips_.push_back({run, minX, x, gap});
  }
  contentWidth_ = x;
  pointsPerFrame_ = p;
  hourLabels_ = hourLabelsFor(track, frameCenters_, calendar);
}

const TimelineTrackLayout& TimelineTrackLayout::empty() {
  // One shared default-constructed layout, returned by reference.
  static const TimelineTrackLayout layout;
  return layout;
}

std::vector<TimelineTrackLayout::HourLabel> TimelineTrackLayout::hourLabelsFor(
    const TimelineTrack& track, const std::vector<double>& centers, const LocalCalendar& calendar) {
  std::vector<HourLabel> labels;
  const auto& frames = track.frames();
  if (frames.empty()) return labels;
  // Labels mark hour boundaries. The first frame's hour gets no label; a frame gets one when it is
  // the first at or past the end of the current hour.
  std::int64_t intervalEnd =
      calendar.hourInterval(frames.front().capturedAt).end.toMSecsSinceEpoch();
  double lastX = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < frames.size() && i < centers.size(); ++i) {
    const QDateTime& at = frames[i].capturedAt;
    if (at.toMSecsSinceEpoch() < intervalEnd) continue;
    intervalEnd = calendar.hourInterval(at).end.toMSecsSinceEpoch();
    // The hour boundary still advances when a label is skipped, so a label too close to the last
    // one drawn is dropped, not moved to a later frame.
    if (centers[i] - lastX < minLabelSpacing) continue;
    char text[8];
    // For hours 0..23, "HH:00" fits the 8-byte buffer.
    std::snprintf(text, sizeof text, "%02d:00", calendar.hour(at));
    labels.push_back({centers[i], QString::fromLatin1(text)});
    lastX = centers[i];
  }
  return labels;
}

std::int64_t TimelineTrackLayout::index(double x) const {
  const auto n = static_cast<std::int64_t>(frameCenters_.size());
  // Fewer than two frames give index 0, including when there are none.
  if (n < 2) return 0;
  std::int64_t lo = 0, hi = n - 1;
  // Binary search for the first centre at or past x; centres grow left to right.
  while (lo < hi) {
    const std::int64_t mid = (lo + hi) / 2;
    if (frameCenters_[static_cast<std::size_t>(mid)] < x) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return 0;
  const double before = std::abs(x - frameCenters_[static_cast<std::size_t>(lo - 1)]);
  const double after = std::abs(x - frameCenters_[static_cast<std::size_t>(lo)]);
  // The nearer of that frame and its left neighbour wins, ties going left: centres 2 and 6 with x
  // 4 give index 0.
  return before <= after ? lo - 1 : lo;
}

TrackSignature::TrackSignature(const std::optional<TimelineTrack>& track) {
  const QDateTime distantPast =
      QDateTime::fromMSecsSinceEpoch(-62'135'596'800'000LL, QTimeZone::utc());
  // With no track, both dates are distantPast and the other members keep their initial values.
  start = end = distantPast;
  if (!track) return;
  count = static_cast<std::int64_t>(track->frames().size());
  if (count > 0) {
    firstID = track->frames().front().id;
    lastID = track->frames().back().id;
  }
  // A track with no frames still records its segment count and range.
  segments = static_cast<std::int64_t>(track->segments().size());
  start = track->range().lower;
  end = track->range().upper;
}

}  // namespace tovi::ui
