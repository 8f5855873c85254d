#include "tovi/model/track_heat.h"

#include <algorithm>
#include <cmath>

namespace tovi::model::TrackHeat {

double weight(double changeRatio) {
  // A NaN ratio counts as no change; letting it through would poison every later prefix sum.
  if (!(changeRatio >= 0)) return 0;
  return std::min(changeRatio / 0.05, 1.0);
}

std::vector<std::uint8_t> levels(const std::vector<TrackFrame>& frames) {
  const std::size_t n = frames.size();
  std::vector<std::uint8_t> result(n, 0);
  if (n == 0) return result;

  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + weight(frames[i].changeRatio);

  // Dates carry whole milliseconds, so the window edges compare exactly in integers.
  const auto window = static_cast<std::int64_t>(windowSeconds * 1000);
  std::size_t lo = 0, hi = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const std::int64_t t = frames[j].capturedAt.toMSecsSinceEpoch();
    while (frames[lo].capturedAt.toMSecsSinceEpoch() < t - window) ++lo;
    while (hi < n && frames[hi].capturedAt.toMSecsSinceEpoch() <= t + window) ++hi;
    const double sum = prefix[hi] - prefix[lo];
    std::uint8_t level = 0;
    for (double threshold : thresholds) {
      if (sum >= threshold) ++level;
    }
    result[j] = level;
  }
  return result;
}

}  // namespace tovi::model::TrackHeat
