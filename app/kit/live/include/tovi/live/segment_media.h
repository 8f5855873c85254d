#pragma once
// What the memory service needs of the video side: pictures taken out of segment files, and
// the lighter re-encoding of an old segment. The real reader and reducer are plugged in here.
#include <QtCore/QString>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <stdexcept>
#include <stop_token>

#include "tovi/model/memory_image.h"

namespace tovi::live {

// Thrown when an operation notices that it was asked to stop.
class OperationCancelled : public std::runtime_error {
 public:
  OperationCancelled() : std::runtime_error("The operation was cancelled.") {}
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The picture of the segment file at `ptsMilliseconds`, neither side above max(maxPixelSize, 32).
  virtual asio::awaitable<model::MemoryImage> image(QString path, std::int64_t ptsMilliseconds,
                                                    std::int64_t maxPixelSize) = 0;
  // Cancels extractions under way and closes every cached file.
  virtual asio::awaitable<void> invalidate() = 0;
};

class SegmentReducer {
 public:
  virtual ~SegmentReducer() = default;
  // Re-encodes the finished segment file into a lighter copy in place and answers its new size
  // (0 when it cannot be read). On failure the file stays as it was. Throws OperationCancelled
  // soon after `stop` is requested, between frames.
  virtual asio::awaitable<std::int64_t> reduce(QString path, std::stop_token stop) = 0;
};

}  // namespace tovi::live
