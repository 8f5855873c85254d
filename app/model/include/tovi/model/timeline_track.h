#pragma once
// The kept frames of a stretch of time, their runs of one application, window and page
// (segments), and one heat level per frame: everything the timeline scrubber needs.
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tovi/model/date_range.h"
#include "tovi/model/moments.h"

namespace tovi::model {

struct TrackFrame {
  std::int64_t id = 0;  // the frame's id in the store
  QDateTime capturedAt;
  double changeRatio = 0;    // share of the picture that changed, 0 to 1
  std::int64_t segment = 0;  // index into the track's segments

  friend bool operator==(const TrackFrame&, const TrackFrame&) = default;
};

std::size_t qHash(const TrackFrame& frame, std::size_t seed = 0);

struct TrackSegment {
  std::int64_t id = 0;  // its index in the track's segments
  AppRef app;
  std::optional<QString> host;
  std::optional<QString> title;
  IndexRange frames;  // indices into the track's frames
  DateRange range;
  bool startsSession = false;

  // The chip label: the host when present and not empty, else the cleaned window title.
  std::optional<QString> detail() const;
  friend bool operator==(const TrackSegment&, const TrackSegment&) = default;
};

std::size_t qHash(const TrackSegment& segment, std::size_t seed = 0);

// One chip of the scrubber: consecutive segments and the one that represents them.
struct TrackRun {
  IndexRange segments;
  std::int64_t lead = 0;
  bool startsSession = false;

  friend bool operator==(const TrackRun&, const TrackRun&) = default;
};

std::size_t qHash(const TrackRun& run, std::size_t seed = 0);

// An immutable value: every operation returns a new track and none fails. Heat levels are always
// computed from the frames, never supplied.
class TimelineTrack {
 public:
  static constexpr double sessionGapSeconds = 600;
  static constexpr double glanceSeconds = 15;

  TimelineTrack() = default;
  TimelineTrack(DateRange range, std::vector<TrackFrame> frames,
                std::vector<TrackSegment> segments);

  const DateRange& range() const { return range_; }
  const std::vector<TrackFrame>& frames() const { return frames_; }
  const std::vector<TrackSegment>& segments() const { return segments_; }
  const std::vector<std::uint8_t>& heatLevels() const { return heatLevels_; }

  bool isEmpty() const { return frames_.empty(); }

  // The frame captured closest to `date`, the earlier one on a tie; none only without frames.
  std::optional<std::int64_t> nearestIndex(const QDateTime& date) const;
  std::optional<TrackFrame> frame(std::int64_t index) const;
  std::optional<TrackSegment> segmentAtFrame(std::int64_t frameIndex) const;

  // This (newer) track joined after `older`, whose range must start no later than this one ends.
  // A join gap of at most 600 s continues the session; equal boundary segments (same application
  // and host, gap 0 to 600 s) merge into one.
  TimelineTrack prepending(const TimelineTrack& older) const;

  // The segments grouped into scrubber chips, in segment order, covering every segment.
  std::vector<TrackRun> chipRuns() const;

  friend bool operator==(const TimelineTrack&, const TimelineTrack&) = default;

 private:
  DateRange range_;
  std::vector<TrackFrame> frames_;
  std::vector<TrackSegment> segments_;
  std::vector<std::uint8_t> heatLevels_;
};

std::size_t qHash(const TimelineTrack& track, std::size_t seed = 0);

}  // namespace tovi::model
