#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovi::core {

// The pure logic's one error type: a thumbnail that fails validation, or a request for more
// buckets than an answer may hold.
class CoreError : public std::runtime_error {
 public:
  enum class Kind {
    InvalidThumbnail,
    TooManyBuckets,
  };

  Kind kind() const noexcept { return kind_; }

  // "invalid thumbnail: {detail}"
  static CoreError invalid_thumbnail(const std::string& detail);
  // "the range needs {needed} buckets, more than the limit of {limit}"
  static CoreError too_many_buckets(uint64_t needed, uint64_t limit);

 private:
  CoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind_;
};

}  // namespace tovi::core
