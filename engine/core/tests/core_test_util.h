#pragma once
// Helpers shared by the core logic's tests.
#include <date/date.h>
#include <cstdint>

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

// Days on which the clocks change, north and south: their local midnight and length.
struct DstDay {
  const char* zone;
  const char* date;
  int64_t during;  // an instant on that local day
  int64_t start;   // its local midnight
  int hours;
};

inline const DstDay kDstDays[] = {
    {"Europe/Berlin", "2024-03-31", utc_ms(2024, 3, 31, 10), utc_ms(2024, 3, 30, 23), 23},
    {"Europe/Berlin", "2024-10-27", utc_ms(2024, 10, 27, 10), utc_ms(2024, 10, 26, 22), 25},
    {"America/New_York", "2024-03-10", utc_ms(2024, 3, 10, 15), utc_ms(2024, 3, 10, 5), 23},
    {"America/New_York", "2024-11-03", utc_ms(2024, 11, 3, 15), utc_ms(2024, 11, 3, 4), 25},
    {"Australia/Sydney", "2024-10-06", utc_ms(2024, 10, 6, 1), utc_ms(2024, 10, 5, 14), 23},
    {"Australia/Sydney", "2024-04-07", utc_ms(2024, 4, 7, 1), utc_ms(2024, 4, 6, 13), 25},
};

}  // namespace tovi::core::test
