#include "tovi/model/date_range.h"

#include "tovi/model/hash.h"

namespace tovi::model {

std::size_t qHash(const DateRange& range, std::size_t seed) {
  return detail::hashFields(seed, range.lower, range.upper);
}

std::size_t qHash(const IndexRange& range, std::size_t seed) {
  return detail::hashFields(seed, range.lower, range.upper);
}

}  // namespace tovi::model
