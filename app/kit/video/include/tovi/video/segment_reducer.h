#pragma once
// Lighter copies of old segments, for retention.
#include "tovi/runtime/clock.h"
#include "tovi/runtime/pool.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace tovi::video {

class SegmentReducerError : public std::runtime_error {
 public:
  enum class Kind {
    readFailed,
    writeFailed,
    scaleFailed,
    replaceFailed,
    missingVideoTrack,
    invalidDimensions
  };

  static SegmentReducerError readFailed(const std::string& reason) {
    return {Kind::readFailed, "Reading the segment failed: " + reason};
  }
  static SegmentReducerError writeFailed(const std::string& reason) {
    return {Kind::writeFailed, "Writing the reduced segment failed: " + reason};
  }
  static SegmentReducerError scaleFailed(int code) {
    return {Kind::scaleFailed, "Scaling failed with " + std::to_string(code) + "."};
  }
  static SegmentReducerError replaceFailed(const std::string& reason) {
    return {Kind::replaceFailed, "Replacing the segment failed: " + reason};
  }
  static SegmentReducerError missingVideoTrack() {
    return {Kind::missingVideoTrack, "The segment has no video track."};
  }
  static SegmentReducerError invalidDimensions() {
    return {Kind::invalidDimensions, "The segment has invalid dimensions."};
  }

  Kind kind() const noexcept { return kind_; }
  bool operator==(const SegmentReducerError& other) const {
    return kind_ == other.kind_ && std::string_view(what()) == other.what();
  }

 private:
  SegmentReducerError(Kind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind_;
};

// Re-encodes a segment file at half its width and height with the `smaller` compression, every
// frame at its own presentation time, through a hidden file beside it that then takes its place.
// A copy made this way is marked as reduced and never reduced again.
class SegmentReducer {
 public:
  // Closing the lighter copy may take this long before the reduction gives up.
  static constexpr std::chrono::seconds finishLimit{20};
  // The tag a lighter copy carries in its container.
  static constexpr const char* reducedTag = "comment";
  static constexpr const char* reducedValue = "tovi reduced copy";

  explicit SegmentReducer(runtime::Clock& clock = runtime::processClock(),
                          asio::thread_pool& pool = runtime::processPool())
      : clock_(&clock), pool_(&pool) {}

  // The size in bytes of the lighter copy now at `segment`. Leftovers of earlier, interrupted
  // reductions of this segment are removed first. A segment that is already a lighter copy is
  // left as it is and its size returned. Throws SegmentReducerError, media::MediaError for a
  // file that cannot be opened, or std::system_error (operation_canceled) when `cancel` is
  // requested before the copy takes the segment's place; every failure leaves the segment as it
  // was and no hidden file behind.
  asio::awaitable<std::int64_t> reduce(std::filesystem::path segment,
                                       std::stop_token cancel = {}) const;

  // Removes hidden lighter copies that an interrupted reduction left anywhere under `folder`;
  // returns how many.
  static int sweepLeftovers(const std::filesystem::path& folder);
  // The hidden file name a reduction of `segment` writes to first.
  static std::filesystem::path temporaryPath(const std::filesystem::path& segment);

 private:
  runtime::Clock* clock_;
  asio::thread_pool* pool_;
};

}  // namespace tovi::video
