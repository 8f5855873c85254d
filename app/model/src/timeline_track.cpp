/*
 * Builds and queries a timeline track made of frames, segments and per-frame heat levels, where
 * the heat is computed once when the track is constructed. Each frame names its segment by index,
 * and each segment holds a range of frame indexes. The nearest-frame lookup expects frames ordered
 * by capture time. Prepending an older page splices both pages and renumbers both kinds of index,
 * and the constructor then recomputes heat over the joined frames. The hashes feed these fields,
 * with the caller's seed, to the shared field hasher.
 */
#include "tovi/model/timeline_track.h"

#include <algorithm>
#include <cmath>

#include "tovi/model/hash.h"
#include "tovi/model/track_heat.h"
#include "tovi/model/window_title.h"

namespace tovi::model {

// A non-empty host wins; otherwise the result is the window title with the app's name cleaned off,
// which may be nothing.
std::optional<QString> TrackSegment::detail() const {
  if (host && !host->isEmpty()) return host;
  return WindowTitle::clean(title, app.name);
}

std::size_t qHash(const TrackFrame& f, std::size_t seed) {
  return detail::hashFields(seed, f.id, f.capturedAt, f.changeRatio, f.segment);
}

std::size_t qHash(const TrackSegment& s, std::size_t seed) {
  return detail::hashFields(seed, s.id, s.app, s.host, s.title, s.frames, s.range, s.startsSession);
}

std::size_t qHash(const TrackRun& r, std::size_t seed) {
  return detail::hashFields(seed, r.segments, r.lead, r.startsSession);
}

std::size_t qHash(const TimelineTrack& t, std::size_t seed) {
  return detail::hashFields(seed, t.range(), t.frames(), t.segments(), t.heatLevels());
}

// The heat is computed from the member frames_, not from the moved-from argument, so frames_ must
// be declared before heatLevels_ to be initialised first.
TimelineTrack::TimelineTrack(DateRange range, std::vector<TrackFrame> frames,
                             std::vector<TrackSegment> segments)
    : range_(std::move(range)),
      frames_(std::move(frames)),
      segments_(std::move(segments)),
      heatLevels_(TrackHeat::levels(frames_)) {}

// A lower-bound binary search leaves lo on the first frame not earlier than date; the frame before
// it and lo itself are then compared, and a tie goes to the earlier one. For example, with frames
// at 0, 1000 and 2000 ms and a date of 1400, lo is 2 and the distances are 400 and 600, so the
// result is 1.
std::optional<std::int64_t> TimelineTrack::nearestIndex(const QDateTime& date) const {
  const auto n = static_cast<std::int64_t>(frames_.size());
  if (n == 0) return std::nullopt;
  const std::int64_t t = date.toMSecsSinceEpoch();
  std::int64_t lo = 0, hi = n;
  while (lo < hi) {
    const std::int64_t mid = (lo + hi) / 2;
    if (frames_[mid].capturedAt.toMSecsSinceEpoch() < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // The clamps cover dates before the first frame (lo 0) and after the last one (lo n). A date of
  // 5000 in the example above gives lo 3, so both neighbours become 2.
  const std::int64_t earlier = std::max<std::int64_t>(lo - 1, 0);
  const std::int64_t later = std::min(lo, n - 1);
  // Distances as doubles: far-apart dates must not overflow a difference of integers.
  const auto distance = [&](std::int64_t i) {
    return std::abs(static_cast<double>(frames_[i].capturedAt.toMSecsSinceEpoch()) -
                    static_cast<double>(t));
  };
  return distance(earlier) <= distance(later) ? earlier : later;
}

std::optional<TrackFrame> TimelineTrack::frame(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(frames_.size())) return std::nullopt;
  return frames_[index];
}

// The result is nothing both for an out-of-range frame index and for a frame whose segment index
// lies outside segments_.
std::optional<TrackSegment> TimelineTrack::segmentAtFrame(std::int64_t frameIndex) const {
  const auto f = frame(frameIndex);
  if (!f || f->segment < 0 || f->segment >= static_cast<std::int64_t>(segments_.size()))
    return std::nullopt;
  return segments_[f->segment];
}

TimelineTrack TimelineTrack::prepending(const TimelineTrack& older) const {
  const TimelineTrack& newer = *this;
  if (older.frames_.empty()) return newer;
  if (newer.frames_.empty()) return older;
  // Without segments on either side there is nothing to renumber against, so the newer page is
  // returned unchanged.
  if (older.segments_.empty() || newer.segments_.empty()) return newer;

  const TrackSegment& last = older.segments_.back();
  const TrackSegment& first = newer.segments_.front();
  // May be negative when the pages overlap.
  const double gapMs = static_cast<double>(first.range.lower.toMSecsSinceEpoch()) -
                       static_cast<double>(last.range.upper.toMSecsSinceEpoch());
  // A negative gap (overlapping pages) also counts as continuing the session, but it never allows
  // a merge.
  const bool continuesSession = gapMs <= sessionGapSeconds * 1000;
  const bool merging =
      gapMs >= 0 && continuesSession && last.app == first.app && last.host == first.host;

  const auto olderSegmentCount = static_cast<std::int64_t>(older.segments_.size());
  // k is the offset added to the newer page's segment ids. When merging, it is one less because
  // the newer page's first segment folds into the older page's last. With 3 older segments and a
  // merge, k is 2, so newer segment 1 becomes 3.
  const std::int64_t k = merging ? olderSegmentCount - 1 : olderSegmentCount;
  const auto m = static_cast<std::int64_t>(older.frames_.size());

  std::vector<TrackFrame> frames;
  frames.reserve(older.frames_.size() + newer.frames_.size());
  frames.insert(frames.end(), older.frames_.begin(), older.frames_.end());
  for (const TrackFrame& f : newer.frames_) {
    TrackFrame copy = f;
    // Frames of the folded first segment point at the older page's last segment; every other
    // frame's segment index moves up by k.
    copy.segment = merging && f.segment == first.id ? last.id : f.segment + k;
    frames.push_back(copy);
  }

  std::vector<TrackSegment> segments;
  segments.reserve(older.segments_.size() + newer.segments_.size());
  segments.insert(segments.end(), older.segments_.begin(), older.segments_.end());
  const auto shifted = [&](const TrackSegment& s) {
    TrackSegment copy = s;
    copy.id = s.id + k;
    // Frame ranges shift by m, the older page's frame count, because the newer frames now follow
    // the older ones.
    copy.frames = {s.frames.lower + m, s.frames.upper + m};
    return copy;
  };
  if (merging) {
    TrackSegment& merged = segments.back();  // the older page's last segment
    if (first.title) merged.title = first.title;
    // This assumes the folded segment's frames start at the newer page's frame 0. With m = 10 and
    // 4 such frames, the upper end becomes 13.
    merged.frames.upper = m + first.frames.count() - 1;
    merged.range.upper = std::max(last.range.upper, first.range.upper);
    for (std::size_t i = 1; i < newer.segments_.size(); ++i)
      segments.push_back(shifted(newer.segments_[i]));
  } else {
    for (std::size_t i = 0; i < newer.segments_.size(); ++i) {
      TrackSegment copy = shifted(newer.segments_[i]);
      // A continuing session means the first newer segment no longer opens one, even though the
      // two were not merged.
      if (i == 0 && continuesSession) copy.startsSession = false;
      segments.push_back(std::move(copy));
    }
  }

  // The constructor recomputes heat over the joined frames, so heat windows that cross the seam
  // count frames from both pages.
  return TimelineTrack({older.range_.lower, newer.range_.upper}, std::move(frames),
                       std::move(segments));
}

}  // namespace tovi::model
