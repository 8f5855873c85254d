#include "tovi/core/time.h"

#include <algorithm>

#include <date/date.h>
#include <chrono>

#include "tovi/core/checked.h"

namespace tovi::core::time {

namespace {

int64_t floor_div(int64_t a, int64_t b) noexcept {
  // b > 0 here; C++ division truncates toward zero.
  int64_t q = a / b;
  if ((a % b) < 0) --q;
  return q;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int digits(std::string_view s) noexcept {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

int64_t now_ms() {
  using namespace std::chrono;
  // system_clock counts in a unit no coarser than ms over a range far inside 64 bits of ms, so
  // the conversion cannot overflow; flooring keeps instants before 1970 on the earlier ms.
  return floor<milliseconds>(system_clock::now()).time_since_epoch().count();
}

int64_t local_day_of(int64_t t_ms, const OffsetFn& offset) {
  return floor_div(checked::add(t_ms, offset(t_ms)), kDayMs);
}

int64_t local_day_count(int64_t start_ms, int64_t end_ms, const OffsetFn& offset) {
  const int64_t first = local_day_of(start_ms, offset);
  const int64_t last = local_day_of(checked::sub(end_ms, int64_t{1}), offset);
  return std::max<int64_t>(1, checked::add(checked::sub(last, first), int64_t{1}));
}

int local_hour(int64_t t_ms, const OffsetFn& offset) {
  int64_t in_day = checked::add(t_ms, offset(t_ms)) % kDayMs;
  if (in_day < 0) in_day += kDayMs;
  return static_cast<int>(in_day / 3'600'000);
}

int64_t midnight_of(int64_t day, int64_t hint_ms, const OffsetFn& offset) {
  const int64_t local = checked::mul(day, kDayMs);
  const int64_t g1 = checked::sub(local, offset(hint_ms));
  const int64_t g2 = checked::sub(local, offset(g1));
  if (g2 == g1) return g2;
  const int64_t g3 = checked::sub(local, offset(g2));
  if (g3 == g2) return g2;
  return checked::sub(local, offset(g3));
}

DayBounds day_bounds(int64_t day, int64_t hint_ms, const OffsetFn& offset) {
  const int64_t start = midnight_of(day, hint_ms, offset);
  const int64_t end = midnight_of(checked::add(day, int64_t{1}), start, offset);
  return {start, end < start ? start : end};
}

std::optional<DateParts> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_digit(text[i])) return std::nullopt;
  }
  return DateParts{digits(text.substr(0, 4)), digits(text.substr(5, 2)), digits(text.substr(8, 2))};
}

std::optional<DayBounds> local_day_of_text(std::string_view text, const OffsetFn& offset) {
  const std::optional<DateParts> parts = parse_date(text);
  if (!parts) return std::nullopt;
  // Years 0000 to 9999 lie inside the calendar library's range; ok() applies the proleptic
  // Gregorian month lengths, year 0 being a leap year.
  const date::year_month_day ymd{date::year{parts->year},
                                 date::month{static_cast<unsigned>(parts->month)},
                                 date::day{static_cast<unsigned>(parts->day)}};
  if (!ymd.ok()) return std::nullopt;
  const int64_t day = date::sys_days{ymd}.time_since_epoch().count();
  return day_bounds(day, day * kDayMs, offset);
}

}  // namespace tovi::core::time
