#pragma once
// Heat: how much the screen changed per stretch of time, as a level 0..5 per slot. 0 means no
// kept frame; 1..5 grade a slot's summed change against the heaviest slot of the same call, so
// levels are relative within one answer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tovi/core/time.h"

namespace tovi::core::heat {

// A change ratio of this or more weighs a full 1; smaller ratios weigh in proportion.
inline constexpr float kFullWeightRatio = 0.05f;

class Slots {
 public:
  explicit Slots(size_t n) : weights_(n, 0.0f), seen_(n, false) {}

  // Adds the ratio's weight to slot `index` and marks it seen; a non-finite ratio marks it seen
  // without weight. An index outside the slots is ignored.
  void add(size_t index, float ratio);

  // One level per slot, in slot order.
  std::vector<uint8_t> levels() const;

  size_t size() const { return weights_.size(); }

 private:
  std::vector<float> weights_;
  std::vector<bool> seen_;
};

struct HeatPoint {
  int64_t captured_at = 0;
  float change_ratio = 0.0f;
};

// Levels of `buckets` equal stretches of [start_ms, end_ms); points outside are skipped, in any
// order. An empty or inverted range or 0 buckets gives no levels. Throws CoreError
// (too many buckets) above kMaxBuckets.
std::vector<uint8_t> heat_buckets(std::span<const HeatPoint> points, int64_t start_ms,
                                  int64_t end_ms, uint32_t buckets);

// One local day of hourly heat: [start_ms, end_ms) and 24 levels, one per local clock hour.
struct DayHeat {
  int64_t start_ms = 0;
  int64_t end_ms = 0;
  std::vector<uint8_t> hours;
  bool operator==(const DayHeat&) const = default;
};

// 24 hourly levels per local day of [start_ms, end_ms) (the days of activity::day_buckets),
// graded against the heaviest hour of the whole answer; each point counts in its day's slot of
// its local clock hour, points outside the range are skipped. Nothing for an empty range.
// Throws CoreError (too many buckets, counting 24 a day) above kMaxHeatDays days.
std::vector<DayHeat> hourly_heat(std::span<const HeatPoint> points, int64_t start_ms,
                                 int64_t end_ms, const time::OffsetFn& offset);

}  // namespace tovi::core::heat
