/*
 * Joins an older page of a timeline track in front of the current one without repeating frames
 * that appear in both. withoutFramesOf drops from the older track every frame whose id also occurs
 * in the newer track's leading frames. It then rebuilds the older track's segments with dense ids
 * and new frame index ranges. joinOlder prepends that result to the current track.
 */
#include "tovi/ui/timeline/track_join.h"

#include <algorithm>
#include <unordered_set>

namespace tovi::ui {

using model::TimelineTrack;
using model::TrackFrame;

namespace {

std::int64_t ms(const QDateTime& date) { return date.toMSecsSinceEpoch(); }

}  // namespace

TimelineTrack withoutFramesOf(const TimelineTrack& older, const TimelineTrack& newer) {
  // With either side empty there is nothing to overlap.
  if (older.isEmpty() || newer.isEmpty()) return older;
  const std::int64_t firstNewer = ms(newer.frames().front().capturedAt);
  const std::int64_t lastOlder = ms(older.frames().back().capturedAt);
  std::unordered_set<std::int64_t> shared;
  for (const TrackFrame& f : newer.frames()) {
    // The scan stops at the first newer frame captured after the older track's last frame, so only
    // frames up to that time are collected.
    if (ms(f.capturedAt) > lastOlder) break;
    shared.insert(f.id);
  }
  if (shared.empty()) return older;
  const auto isShared = [&](const TrackFrame& f) {
    // A frame is dropped only if its id is shared and it was captured no earlier than the newer
    // track's first frame.
    return ms(f.capturedAt) >= firstNewer && shared.count(f.id) > 0;
  };
  // Nothing to drop, so the older track comes back unchanged with its original segment ids.
  if (std::none_of(older.frames().begin(), older.frames().end(), isShared)) return older;

  std::vector<TrackFrame> frames;
  std::vector<model::TrackSegment> segments;
  frames.reserve(older.frames().size());
  for (const model::TrackSegment& segment : older.segments()) {
    model::TrackSegment kept = segment;
    // Segment ids are renumbered to positions in the new list so they stay dense when segments are
    // dropped.
    kept.id = static_cast<std::int64_t>(segments.size());
    const auto first = static_cast<std::int64_t>(frames.size());
    for (std::int64_t i = segment.frames.lower; i <= segment.frames.upper; ++i) {
      // Indices outside the older frame list are skipped.
      if (i < 0 || i >= static_cast<std::int64_t>(older.frames().size())) continue;
      TrackFrame f = older.frames()[static_cast<std::size_t>(i)];
      if (isShared(f)) continue;
      f.segment = kept.id;
      frames.push_back(std::move(f));
    }
    const auto last = static_cast<std::int64_t>(frames.size()) - 1;
    // A segment whose frames were all shared is dropped.
    if (last < first) continue;
    kept.frames = {first, last};
    // The range end is pulled back to the last kept frame's capture time, never pushed later.
    if (kept.range.upper > frames.back().capturedAt) kept.range.upper = frames.back().capturedAt;
    segments.push_back(std::move(kept));
  }
  return TimelineTrack(older.range(), std::move(frames), std::move(segments));
}

TimelineTrack joinOlder(const TimelineTrack& current, const TimelineTrack& older) {
  return current.prepending(withoutFramesOf(older, current));
}

}  // namespace tovi::ui
