#include "tovi/core/heat.h"

#include <algorithm>
#include <cmath>

#include "tovi/core/activity.h"
#include "tovi/core/checked.h"
#include "tovi/core/error.h"
#include "tovi/core/limits.h"

namespace tovi::core::heat {

void Slots::add(size_t index, float ratio) {
  if (index >= weights_.size()) return;
  if (std::isfinite(ratio)) weights_[index] += std::clamp(ratio / kFullWeightRatio, 0.0f, 1.0f);
  seen_[index] = true;
}

std::vector<uint8_t> Slots::levels() const {
  float max = 0.0f;
  for (float w : weights_) max = std::max(max, w);
  std::vector<uint8_t> out(weights_.size(), 0);
  for (size_t i = 0; i < out.size(); ++i) {
    if (!seen_[i]) continue;
    if (!(max > 0.0f)) {
      out[i] = 1;
      continue;
    }
    const float graded = 1.0f + std::floor(4.0f * weights_[i] / max);
    out[i] = static_cast<uint8_t>(std::clamp(graded, 1.0f, 5.0f));
  }
  return out;
}

std::vector<uint8_t> heat_buckets(std::span<const HeatPoint> points, int64_t start_ms,
                                  int64_t end_ms, uint32_t buckets) {
  if (buckets > kMaxBuckets) throw CoreError::too_many_buckets(buckets, kMaxBuckets);
  if (end_ms <= start_ms || buckets == 0) return {};
  // Offsets and the span are taken exactly as unsigned differences: a range wider than the
  // signed limit still spreads its points over every bucket, and the index stays below `buckets`.
  const auto start = static_cast<uint64_t>(start_ms);
  const uint64_t span = static_cast<uint64_t>(end_ms) - start;
  Slots slots(buckets);
  for (const HeatPoint& p : points) {
    if (p.captured_at < start_ms || p.captured_at >= end_ms) continue;
    const uint64_t offset = static_cast<uint64_t>(p.captured_at) - start;
    const auto index = static_cast<unsigned __int128>(buckets) * offset / span;
    slots.add(static_cast<size_t>(index), p.change_ratio);
  }
  return slots.levels();
}

}  // namespace tovi::core::heat

namespace tovi::core::heat {

std::vector<DayHeat> hourly_heat(std::span<const HeatPoint> points, int64_t start_ms,
                                 int64_t end_ms, const time::OffsetFn& offset) {
  if (end_ms <= start_ms) return {};
  const int64_t count = time::local_day_count(start_ms, end_ms, offset);
  if (count > int64_t{kMaxHeatDays}) {
    throw CoreError::too_many_buckets(checked::mul<uint64_t>(static_cast<uint64_t>(count), 24),
                                      kMaxBuckets);
  }
  const auto days = activity::day_buckets(start_ms, end_ms, offset);
  Slots slots(days.size() * 24);
  for (const HeatPoint& p : points) {
    if (p.captured_at < start_ms || p.captured_at >= end_ms) continue;
    // The days that ended at or before the point come before its own.
    const auto day = static_cast<size_t>(
        std::upper_bound(days.begin(), days.end(), p.captured_at,
                         [](int64_t at, const activity::Interval& d) { return at < d.end; }) -
        days.begin());
    slots.add(day * 24 + static_cast<size_t>(time::local_hour(p.captured_at, offset)),
              p.change_ratio);
  }
  const auto levels = slots.levels();
  std::vector<DayHeat> out;
  out.reserve(days.size());
  for (size_t i = 0; i < days.size(); ++i) {
    const auto first = levels.begin() + static_cast<std::ptrdiff_t>(i * 24);
    out.push_back(
        DayHeat{.start_ms = days[i].start, .end_ms = days[i].end, .hours = {first, first + 24}});
  }
  return out;
}

}  // namespace tovi::core::heat
