#pragma once
// Small tracks for the track tests: segments given by application, start, length and frame count.
#include <cmath>
#include <optional>
#include <vector>

#include "tovi/model/memory_conventions.h"
#include "tovi/model/timeline_track.h"
#include "tovi_qt_printers.h"

namespace tovi::model::test {

// A date `seconds` after a fixed origin (2024-03-01 00:00 UTC).
inline QDateTime at(double seconds) {
  return dateFromMilliseconds(1'709'251'200'000 +
                              static_cast<std::int64_t>(std::llround(seconds * 1000)));
}

struct SegmentSpec {
  QString app;
  double start = 0;   // seconds from the origin
  double length = 0;  // from the first to the last frame
  int frames = 1;
  bool startsSession = false;
  std::optional<QString> host = std::nullopt;
  std::optional<QString> title = std::nullopt;
  double changeRatio = 0;
};

// Frames spread evenly over each segment; segment ranges run from the first to the last frame.
inline TimelineTrack makeTrack(const std::vector<SegmentSpec>& specs) {
  std::vector<TrackFrame> frames;
  std::vector<TrackSegment> segments;
  for (const SegmentSpec& spec : specs) {
    const auto id = static_cast<std::int64_t>(segments.size());
    const auto first = static_cast<std::int64_t>(frames.size());
    for (int i = 0; i < spec.frames; ++i) {
      const double t =
          spec.frames == 1 ? spec.start : spec.start + spec.length * i / (spec.frames - 1);
      frames.push_back(
          {static_cast<std::int64_t>(frames.size()) + 100, at(t), spec.changeRatio, id});
    }
    segments.push_back({id, AppRef(spec.app, spec.app.toUpper()), spec.host, spec.title,
                        IndexRange{first, static_cast<std::int64_t>(frames.size()) - 1},
                        DateRange(at(spec.start), at(spec.start + spec.length)),
                        spec.startsSession});
  }
  if (frames.empty()) return TimelineTrack(DateRange(at(0), at(0)), {}, {});
  DateRange range(segments.front().range.lower, segments.back().range.upper);
  return TimelineTrack(std::move(range), std::move(frames), std::move(segments));
}

}  // namespace tovi::model::test
