// Grouping of track segments into scrubber chips: a short glance at another application does not
// break a run, and neighbouring segments dominated by the same application become one chip.
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "tovi/model/timeline_track.h"

namespace tovi::model {

namespace {

// Texts ordered by Unicode scalar values (UTF-8 byte order; UTF-16 order differs above U+D7FF).
bool scalarLess(const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); }

struct Draft {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool startsSession = false;
  // Few applications per draft, so a flat list beats a map.
  std::vector<std::pair<QString, double>> secondsByApp;

  bool isGlance() const {
    double total = 0;
    for (const auto& [app, seconds] : secondsByApp) total += seconds;
    return total < TimelineTrack::glanceSeconds;
  }

  void absorb(const Draft& other) {
    if (other.first <= first) startsSession = other.startsSession;  // the earlier draft's flag wins
    first = std::min(first, other.first);
    last = std::max(last, other.last);
    for (const auto& [app, seconds] : other.secondsByApp) {
      auto it = std::find_if(secondsByApp.begin(), secondsByApp.end(),
                             [&](const auto& e) { return e.first == app; });
      if (it == secondsByApp.end()) {
        secondsByApp.emplace_back(app, seconds);
      } else {
        it->second += seconds;
      }
    }
  }

  Draft absorbing(const Draft& other) const {
    Draft copy = *this;
    copy.absorb(other);
    return copy;
  }

  // The application with the most seconds; on a tie the identifier that sorts first.
  const QString& dominant() const {
    const auto* best = &secondsByApp.front();
    for (const auto& entry : secondsByApp) {
      if (entry.second > best->second ||
          (entry.second == best->second && scalarLess(entry.first, best->first))) {
        best = &entry;
      }
    }
    return best->first;
  }
};

}  // namespace

std::vector<TrackRun> TimelineTrack::chipRuns() const {
  const auto& s = segments_;
  const std::size_t count = s.size();
  std::vector<Draft> drafts;
  for (std::size_t i = 0; i < count; ++i) {
    // A segment lasts until the next one starts; the last one and one before a session break
    // count as endless.
    double seconds = std::numeric_limits<double>::infinity();
    if (i + 1 < count && !s[i + 1].startsSession) {
      seconds = static_cast<double>(s[i + 1].range.lower.toMSecsSinceEpoch() -
                                    s[i].range.lower.toMSecsSinceEpoch()) /
                1000;
    }
    // Segment ids equal their positions in a track; positions also keep a broken track in bounds.
    const auto index = static_cast<std::int64_t>(i);
    Draft current{index, index, s[i].startsSession, {{s[i].app.bundleID, seconds}}};

    if (!drafts.empty() && drafts.back().isGlance() && !current.startsSession) {
      Draft glance = std::move(drafts.back());
      drafts.pop_back();
      if (glance.startsSession || drafts.empty()) {
        current = glance.absorbing(current);
      } else {
        drafts.back().absorb(glance);
      }
    }

    if (!drafts.empty() && !current.startsSession &&
        drafts.back().dominant() == current.dominant()) {
      drafts.back().absorb(current);
    } else {
      drafts.push_back(std::move(current));
    }
  }

  std::vector<TrackRun> runs;
  runs.reserve(drafts.size());
  for (const Draft& d : drafts) {
    const QString& dominant = d.dominant();
    std::int64_t lead = d.first;
    std::optional<std::int64_t> leadFrames;
    for (std::int64_t i = d.first; i <= d.last; ++i) {
      if (s[i].app.bundleID != dominant) continue;
      const std::int64_t frameCount = s[i].frames.count();
      if (!leadFrames || frameCount > *leadFrames) {
        lead = i;
        leadFrames = frameCount;
      }
    }
    runs.push_back({{d.first, d.last}, lead, d.startsSession});
  }
  return runs;
}

}  // namespace tovi::model
