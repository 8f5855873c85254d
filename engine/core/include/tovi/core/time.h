#pragma once
// Local calendar days: instants are signed 64-bit milliseconds since 1970 UTC, and a time zone
// is given as an offset function.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tovi::core::time {

inline constexpr int64_t kDayMs = 86'400'000;

// The zone's offset from UTC at an instant, in ms (local minus UTC, positive east of
// Greenwich). Built from an IANA zone name by `zone_offsets` (zone.h); tests pass fixed ones.
using OffsetFn = std::function<int64_t(int64_t instant_ms)>;

// The wall clock in ms since 1970 (negative before).
int64_t now_ms();

// floor((t + offset(t)) / day), the addition saturating; day 0 carries the date 1970-01-01.
int64_t local_day_of(int64_t t_ms, const OffsetFn& offset);

// How many local days [start, end) touches, start < end: at least 1 (a clock set back across
// midnight can give the last instant an earlier day than the first).
int64_t local_day_count(int64_t start_ms, int64_t end_ms, const OffsetFn& offset);

// The local clock hour (0..23) of an instant.
int local_hour(int64_t t_ms, const OffsetFn& offset);

// The instant at which local day `day` begins, found by at most four offset look-ups seeded by
// the offset at `hint_ms`. In a transition gap or overlap the iteration's own answer stands.
int64_t midnight_of(int64_t day, int64_t hint_ms, const OffsetFn& offset);

// [start, end) of one local day: end is where the next local day begins (never before start).
struct DayBounds {
  int64_t start_ms;
  int64_t end_ms;
  bool operator==(const DayBounds&) const = default;
};

// The bounds of local day `day`, the start found from `hint_ms` and the end from the start.
DayBounds day_bounds(int64_t day, int64_t hint_ms, const OffsetFn& offset);

// Year, month and day as written; not checked to form a real date.
struct DateParts {
  int year;
  int month;
  int day;
  bool operator==(const DateParts&) const = default;
};

// Exactly "YYYY-MM-DD" in ASCII digits; anything else is absent.
std::optional<DateParts> parse_date(std::string_view text);

// The local day named by a "YYYY-MM-DD" text of a real proleptic Gregorian date.
std::optional<DayBounds> local_day_of_text(std::string_view text, const OffsetFn& offset);

}  // namespace tovi::core::time
