#pragma once
#include <QtCore/QDateTime>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tovi::model {

// A closed range of dates: both bounds belong to it, and `lower` is not after `upper`.
// Dates compare as instants, whatever time zone they are expressed in.
//
// The types that service calls take have constructors, so they are never aggregates: GCC 12
// destroys a brace-initialised aggregate temporary twice when it stands in a co_await
// expression, as in `co_await memory.timelineTrack({from, to})`. Avoid brace-initialised
// aggregates (most other model records) inside co_await expressions; name them first.
struct DateRange {
  DateRange() = default;
  DateRange(QDateTime lower, QDateTime upper) : lower(std::move(lower)), upper(std::move(upper)) {}

  QDateTime lower;
  QDateTime upper;

  friend bool operator==(const DateRange&, const DateRange&) = default;
};

std::size_t qHash(const DateRange& range, std::size_t seed = 0);

// A closed range of indices (frames or segments of a track).
struct IndexRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;

  // How many indices it holds (upper - lower + 1).
  std::int64_t count() const { return upper - lower + 1; }
  friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

std::size_t qHash(const IndexRange& range, std::size_t seed = 0);

}  // namespace tovi::model
