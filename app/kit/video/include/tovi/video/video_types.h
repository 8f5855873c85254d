#pragma once
// Values the segment writer hands out and takes in.
#include "tovi/media/picture.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovi::video {

// Wall-clock dates, as the capture takes them.
using WallTime = std::chrono::system_clock::time_point;

// A kept frame: its BGRA picture (borrowed) and when it was captured.
struct VideoFrame {
  media::BgraView picture;
  WallTime capturedAt;
};

// One segment file: where it lies (relative to the data directory), the capture time of its
// first frame and the size of its frames.
struct SegmentHandle {
  std::string relativePath;
  WallTime startedAt;
  int width = 0;
  int height = 0;
  friend bool operator==(const SegmentHandle&, const SegmentHandle&) = default;
};

// A closed segment: the capture time of its last frame and its size in bytes (at least 1).
struct FinishedSegment {
  SegmentHandle handle;
  WallTime endedAt;
  std::int64_t bytes = 0;
  friend bool operator==(const FinishedSegment&, const FinishedSegment&) = default;
};

// Where an appended frame went: its segment, its presentation time in milliseconds from the
// segment's start, the segment the append closed, if any, and, when the encoder refused the frame
// in a segment this very append had opened, that segment too (closed after `rotatedFrom`).
struct AppendResult {
  SegmentHandle segment;
  std::int64_t ptsMilliseconds = 0;
  std::optional<FinishedSegment> rotatedFrom;
  std::optional<FinishedSegment> alsoClosed;
  friend bool operator==(const AppendResult&, const AppendResult&) = default;
};

class SegmentWriterError : public std::runtime_error {
 public:
  enum class Kind { startFailed, appendFailed, invalidFrameSize, notStarted };

  static SegmentWriterError startFailed(const std::string& reason) {
    return {Kind::startFailed, "Starting the segment writer failed: " + reason};
  }
  static SegmentWriterError appendFailed(const std::string& reason) {
    return {Kind::appendFailed, "Appending a frame failed: " + reason};
  }
  static SegmentWriterError invalidFrameSize() {
    return {Kind::invalidFrameSize, "The frame has no usable size."};
  }
  static SegmentWriterError notStarted() { return {Kind::notStarted, "No segment is open."}; }

  Kind kind() const noexcept { return kind_; }
  // Segments the failed call closed, oldest first: they hold frames and are finished.
  const std::vector<FinishedSegment>& closedSegments() const noexcept { return closed_; }
  SegmentWriterError withClosed(std::vector<FinishedSegment> closed) const {
    SegmentWriterError copy = *this;
    copy.closed_ = std::move(closed);
    return copy;
  }
  bool operator==(const SegmentWriterError& other) const {
    return kind_ == other.kind_ && std::string_view(what()) == other.what();
  }

 private:
  SegmentWriterError(Kind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind_;
  std::vector<FinishedSegment> closed_;
};

}  // namespace tovi::video
