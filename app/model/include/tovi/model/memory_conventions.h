#pragma once
// How the memory service's arguments cross to the store: whole milliseconds since 1970, ranges
// with an exclusive upper bound, counts brought into unsigned 32-bit, and the one-line search text.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <optional>

#include "tovi/model/date_range.h"
#include "tovi/model/moments.h"

namespace tovi::model {

// Seconds since 1970 times 1000, rounded half away from zero; none when not finite or beyond
// a signed 64-bit count.
std::optional<std::int64_t> millisecondsFromSeconds(double secondsSince1970);
// A date's milliseconds since 1970; none for an invalid date.
std::optional<std::int64_t> millisecondsSince1970(const QDateTime& date);
// The date of a millisecond count from the store (in UTC; compare and convert freely).
QDateTime dateFromMilliseconds(std::int64_t milliseconds);

// A range as the store takes it: frames captured at `start` or later and before `end`. The upper
// bound is exclusive at millisecond precision, so a frame of the very millisecond of the
// range's upper bound is not part of the answer.
struct MillisecondRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  friend bool operator==(const MillisecondRange&, const MillisecondRange&) = default;
};

// None when a bound is not a valid date.
std::optional<MillisecondRange> millisecondRange(const DateRange& range);

inline constexpr std::int64_t maxStoreCount = 4'294'967'295;

// A bucket count brought into 1 to 4,294,967,295.
std::uint32_t bucketCountForStore(std::int64_t buckets);
// A search limit capped at 4,294,967,295. A limit below 1 answers an empty list without searching.
std::uint32_t searchLimitForStore(std::int64_t limit);
// The largest picture edge asked for, at least 32 pixels.
std::int64_t effectiveMaxPixelSize(std::int64_t maxPixelSize);

// The query as one line for the store's search: the text as typed, then "app:<bundle id>" when
// an application is set, then "since:<day>" and "until:<day>" for a range, parts joined by single
// spaces. Days are local days of `zone` written yyyy-MM-dd; an upper bound exactly on a local
// midnight (after the lower bound) belongs to the day before, so a range filters by whole days.
// A text with an odd number of double quotes gets a closing one, so the added words stay words.
QString searchText(const SearchQuery& query, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tovi::model
