#include "tovi/core/error.h"

namespace tovi::core {

CoreError CoreError::invalid_thumbnail(const std::string& detail) {
  return {Kind::InvalidThumbnail, "invalid thumbnail: " + detail};
}

CoreError CoreError::too_many_buckets(uint64_t needed, uint64_t limit) {
  return {Kind::TooManyBuckets, "the range needs " + std::to_string(needed) +
                                    " buckets, more than the limit of " + std::to_string(limit)};
}

}  // namespace tovi::core
