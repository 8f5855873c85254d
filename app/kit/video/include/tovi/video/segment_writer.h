#pragma once
// The chain of HEVC segment files the kept frames of a recording go into.
#include "tovi/media/hevc_writer.h"
#include "tovi/media/picture.h"
#include "tovi/runtime/actor.h"
#include "tovi/runtime/async_lock.h"
#include "tovi/runtime/clock.h"
#include "tovi/video/compression.h"
#include "tovi/video/video_types.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovi::video {

// Writes kept frames into segment files under the data directory, each holding at most
// `segmentDuration` seconds of capture time at one picture size. Create with create(); every
// operation may be awaited from any executor.
class SegmentWriter : public runtime::Actor, public std::enable_shared_from_this<SegmentWriter> {
 public:
  // A fragment is written at least this often while packets wait for one.
  static constexpr std::chrono::seconds fragmentInterval{10};
  // How long closing a file may take before the writer moves on.
  static constexpr std::chrono::seconds finishLimit{20};

  // `clock` drives the fragment timer and the finish limit; it must outlive the writer.
  static std::shared_ptr<SegmentWriter> create(std::filesystem::path dataDirectory,
                                               Compression compression, double segmentDuration,
                                               runtime::Clock& clock = runtime::processClock(),
                                               asio::thread_pool& pool = runtime::processPool());
  ~SegmentWriter();

  // Writes the frame into the open segment, after closing it (and opening another) when the frame
  // is of another size or falls outside the segment's span. The frame's pixels must stay valid
  // until this returns. Throws SegmentWriterError, which lists every segment the call closed.
  asio::awaitable<AppendResult> append(VideoFrame frame);
  // Closes the open segment; nothing when none was open or it held no frame (its file is removed).
  asio::awaitable<std::optional<FinishedSegment>> finish();
  // Settings of the segments started from now on; the duration counts against the open segment's
  // start from the next append on.
  asio::awaitable<void> apply(Compression compression, double segmentDuration);

  // "segments/YYYY/MM/DD/HHMMSS-xxxxxxxx.mp4" of the date in the local time zone.
  static std::string makeRelativePath(WallTime date);

  struct PassKey {
    explicit PassKey() = default;
  };
  SegmentWriter(PassKey, std::filesystem::path dataDirectory, Compression compression,
                double segmentDuration, runtime::Clock& clock, asio::thread_pool& pool);

 private:
  asio::awaitable<AppendResult> doAppend(VideoFrame frame);
  asio::awaitable<std::optional<FinishedSegment>> doFinish();
  asio::awaitable<void> flushWaiting();
  void startSegment(int width, int height, WallTime at);
  void appendPicture(const media::BgraView& picture, WallTime capturedAt, std::int64_t pts);
  std::int64_t presentationTime(WallTime date);
  WallTime currentEndDate() const;
  asio::awaitable<std::optional<FinishedSegment>> closeCurrent(WallTime endedAt);
  static asio::awaitable<void> fragmentTimer(std::weak_ptr<SegmentWriter> self,
                                             runtime::Clock* clock, std::stop_token stop);

  const std::filesystem::path dataDirectory_;
  Compression compression_;
  double segmentDuration_;
  runtime::Clock& clock_;
  asio::thread_pool& pool_;
  runtime::AsyncLock operation_;
  std::shared_ptr<media::HevcMp4Writer> writer_;
  std::optional<SegmentHandle> current_;
  std::int64_t lastPresentationMilliseconds_ = -1;
  std::optional<WallTime> lastFrameAt_;
  std::stop_source timerStop_;
};

}  // namespace tovi::video
