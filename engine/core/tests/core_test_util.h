#pragma once
// Helpers shared by the core logic's tests.
#include <cstdint>
#include <date/date.h>

#include "tovi/core/time.h"

namespace tovi::core::test {

// The UTC instant of a calendar date and time, in ms.
inline int64_t utc_ms(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
  const auto days = date::sys_days{date::year{y} / date::month{m} / date::day{d}};
  return ((int64_t{days.time_since_epoch().count()} * 24 + hour) * 60 + minute) * 60'000;
}

// An offset function that answers the same offset everywhere.
inline time::OffsetFn fixed_offset(int64_t offset_ms) {
  return [offset_ms](int64_t) { return offset_ms; };
}

constexpr int64_t kHourMs = 3'600'000;

}  // namespace tovi::core::test
