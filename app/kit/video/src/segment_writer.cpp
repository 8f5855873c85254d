/*
 * SegmentWriter encodes captured frames into a series of HEVC MP4 segment files under
 * dataDirectory_. append, finish and apply go through onStrand; append, finish and the timer's
 * flush also hold operation_'s lock across their co_await points, so these operations never
 * interleave on writer_, current_, lastFrameAt_ and lastPresentationMilliseconds_. A segment
 * starts with its first frame and is replaced when the frame size changes or its age leaves the
 * allowed span. Closing it runs a time-limited finish that reports the file and its size. While a
 * segment is open, a detached timer coroutine flushes waiting packets into fragments; its
 * stop_source is replaced for each segment.
 */
#include "tovi/video/segment_writer.h"

#include "tovi/log/log.h"
#include "tovi/media/media_error.h"
#include "tovi/runtime/cpu_meter.h"
#include "tovi/runtime/deadline.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <system_error>

namespace tovi::video {

namespace fs = std::filesystem;

namespace {

const tovi::log::Category kLog{"SegmentWriter"};

// NaN fails every comparison, so without this a NaN duration would never trigger rotation by age;
// 0.5 also becomes 1.0.
double atLeastOneSecond(double duration) {
  return std::isnan(duration) || duration < 1 ? 1.0 : duration;
}

// Each thread has its own generator, seeded once from random_device; the words become the hex
// suffix of segment file names.
std::uint32_t randomWord() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<std::uint32_t>(generator());
}

// Returns 0 when the size cannot be read; closeCurrent raises that to 1.
std::int64_t fileSize(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

// The writer is always owned by a shared_ptr, which weak_from_this in startSegment needs in order
// to give the timer a usable weak pointer.
std::shared_ptr<SegmentWriter> SegmentWriter::create(fs::path dataDirectory,
                                                     Compression compression,
                                                     double segmentDuration, runtime::Clock& clock,
                                                     asio::thread_pool& pool) {
  return std::make_shared<SegmentWriter>(PassKey{}, std::move(dataDirectory), compression,
                                         segmentDuration, clock, pool);
}

SegmentWriter::SegmentWriter(PassKey, fs::path dataDirectory, Compression compression,
                             double segmentDuration, runtime::Clock& clock, asio::thread_pool& pool)
    : Actor(pool),
      dataDirectory_(std::move(dataDirectory)),
      compression_(compression),
      segmentDuration_(atLeastOneSecond(segmentDuration)),
      clock_(clock),
      pool_(pool) {}

// Ends the current fragment timer; the timer holds only a weak pointer, so it does not keep the
// writer alive.
SegmentWriter::~SegmentWriter() { timerStop_.request_stop(); }

asio::awaitable<AppendResult> SegmentWriter::append(VideoFrame frame) {
  return onStrand(doAppend(frame));
}

asio::awaitable<std::optional<FinishedSegment>> SegmentWriter::finish() {
  return onStrand(doFinish());
}

// The new compression is used from the next startSegment, while the duration is checked on the
// next append, including for the segment already open. This call does not take operation_'s lock.
asio::awaitable<void> SegmentWriter::apply(Compression compression, double segmentDuration) {
  return onStrand([](SegmentWriter* self, Compression c, double d) -> asio::awaitable<void> {
    self->compression_ = c;
    self->segmentDuration_ = atLeastOneSecond(d);
    co_return;
  }(this, compression, segmentDuration));
}

asio::awaitable<AppendResult> SegmentWriter::doAppend(VideoFrame frame) {
  // The guard stays held across the co_await in closeCurrent, so no other append or finish starts
  // in between.
  auto guard = co_await operation_.lock();
  const int width = frame.picture.width;
  const int height = frame.picture.height;
  if (width < 2 || height < 2 || !frame.picture.pixels)
    throw SegmentWriterError::invalidFrameSize();

  std::vector<FinishedSegment> closed;
  if (writer_ && current_) {
    // Example with a 300 s duration: a frame 300.2 s after the start rotates; so does one 400 s
    // before it after a clock step back.
    const double age =
        std::chrono::duration<double>(frame.capturedAt - current_->startedAt).count();
    // A wall clock stepped back by more than a segment's span also starts a new segment, or the
    // segment would never end.
    const bool rotate = width != current_->width || height != current_->height ||
                        age >= segmentDuration_ || age < -segmentDuration_;
    if (rotate) {
      // The closed segment ends at its last stored frame's time.
      if (auto c = co_await closeCurrent(currentEndDate())) closed.push_back(std::move(*c));
    }
  }

  std::string firstFailure;
  std::int64_t pts = 0;
  try {
    if (!writer_) startSegment(width, height, frame.capturedAt);
    pts = presentationTime(frame.capturedAt);
    appendPicture(frame.picture, frame.capturedAt, pts);
  } catch (const SegmentWriterError& e) {
    // Errors other than appendFailed, such as startFailed, propagate with the already closed
    // segments attached, so the caller still learns of them.
    if (e.kind() != SegmentWriterError::Kind::appendFailed) throw e.withClosed(closed);
    firstFailure = e.what();
  }

  if (!firstFailure.empty()) {
    // The encoder refused the frame: close this segment and try once more in a new one.
    kLog.error("Encoder rejected a frame, starting a new segment: " + firstFailure);
    // After a rotation, closed can end up holding two segments: the rotated one and the one closed
    // on this failure.
    if (auto c = co_await closeCurrent(currentEndDate())) closed.push_back(std::move(*c));
    try {
      startSegment(width, height, frame.capturedAt);
      pts = presentationTime(frame.capturedAt);
      appendPicture(frame.picture, frame.capturedAt, pts);
    } catch (const SegmentWriterError& e) {
      throw e.withClosed(closed);
    }
  }

  if (!current_) throw SegmentWriterError::notStarted().withClosed(closed);
  AppendResult result{*current_, pts, std::nullopt, std::nullopt};
  // rotatedFrom reports the first closed segment and alsoClosed the second.
  if (!closed.empty()) result.rotatedFrom = closed[0];
  if (closed.size() > 1) result.alsoClosed = closed[1];
  co_return result;
}

asio::awaitable<std::optional<FinishedSegment>> SegmentWriter::doFinish() {
  auto guard = co_await operation_.lock();
  // With no open segment, finishing has nothing to report.
  if (!current_) co_return std::nullopt;
  co_return co_await closeCurrent(lastFrameAt_.value_or(current_->startedAt));
}

asio::awaitable<void> SegmentWriter::flushWaiting() {
  auto guard = co_await operation_.lock();
  // Skips the flush when no segment is open or no packets are waiting.
  if (!writer_ || writer_->waitingPackets() == 0) co_return;
  const runtime::CpuMeter::Measure cpu(runtime::CpuStage::encode);
  try {
    writer_->flushFragment();
  } catch (const std::exception& e) {
    // A failed fragment is only logged; the segment stays open and later frames keep going in.
    kLog.error(std::string("Writing a fragment of ") + current_->relativePath +
               " failed: " + e.what());
  }
}

// The loop stops when sleepFor reports false, stop is requested or the writer is gone; the strong
// pointer keeps the writer alive only for one flush.
asio::awaitable<void> SegmentWriter::fragmentTimer(std::weak_ptr<SegmentWriter> weak,
                                                   runtime::Clock* clock, std::stop_token stop) {
  for (;;) {
    if (!co_await clock->sleepFor(fragmentInterval, stop) || stop.stop_requested()) co_return;
    const auto self = weak.lock();
    if (!self) co_return;
    co_await self->flushWaiting();
  }
}

// Any file already at the path is removed first, and a writer that fails to open has its partial
// file removed. On success, the per-segment state is reset and a new timer is spawned on the
// strand.
void SegmentWriter::startSegment(int width, int height, WallTime at) {
  const runtime::CpuMeter::Measure cpu(runtime::CpuStage::encode);
  const std::string relativePath = makeRelativePath(at);
  const fs::path file = dataDirectory_ / relativePath;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    throw SegmentWriterError::startFailed("Creating " + file.parent_path().string() + ": " +
                                          ec.message());
  fs::remove(file, ec);
  if (ec) throw SegmentWriterError::startFailed("Removing " + file.string() + ": " + ec.message());
  try {
    writer_ = std::make_shared<media::HevcMp4Writer>(file, width, height,
                                                     HevcSettings::encoderSettings(compression_));
  } catch (const std::exception& e) {
    writer_.reset();
    fs::remove(file, ec);
    throw SegmentWriterError::startFailed(e.what());
  }
  current_ = SegmentHandle{relativePath, at, width, height};
  lastPresentationMilliseconds_ = -1;
  lastFrameAt_.reset();
  // A fresh source for this segment's timer; the earlier timer watches the old source's token.
  timerStop_ = std::stop_source{};
  asio::co_spawn(strand(), fragmentTimer(weak_from_this(), &clock_, timerStop_.get_token()),
                 asio::detached);
}

void SegmentWriter::appendPicture(const media::BgraView& picture, WallTime capturedAt,
                                  std::int64_t pts) {
  if (!writer_ || !current_) throw SegmentWriterError::notStarted();
  // The encoder works on threads of its own too: their time counts to encoding as well.
  const auto helpers = [&] {
    std::chrono::nanoseconds total{};
    for (const int id : writer_->encoderThreads()) total += runtime::threadCpuTime(id);
    return total;
  };
  const auto helpersBefore = helpers();
  const runtime::CpuMeter::Measure cpu(runtime::CpuStage::encode);
  try {
    writer_->write(picture, pts);
  } catch (const std::exception& e) {
    throw SegmentWriterError::appendFailed(e.what());
  }
  runtime::CpuMeter::process().add(runtime::CpuStage::encode, helpers() - helpersBefore);
  // Set only after a successful write, so closeCurrent can tell whether any frame went in.
  lastFrameAt_ = capturedAt;
}

std::int64_t SegmentWriter::presentationTime(WallTime date) {
  if (!current_) return 0;
  // Milliseconds from the segment's start, halves away from zero.
  const std::int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(date - current_->startedAt).count();
  // Rounds half away from zero: 1,500,000 ns gives 2 ms, 1,499,999 ns gives 1 ms, and -1,500,000
  // ns gives -2 ms.
  const std::int64_t ms = ns >= 0 ? (ns + 500'000) / 1'000'000 : -((-ns + 500'000) / 1'000'000);
  // Keeps times strictly increasing and non-negative: two frames both rounding to 1000 get 1000
  // and 1001, and a frame before the start gets 0.
  const std::int64_t pts = std::max({ms, lastPresentationMilliseconds_ + 1, std::int64_t{0}});
  lastPresentationMilliseconds_ = pts;
  return pts;
}

// Falls back to the current time only when no segment is open.
WallTime SegmentWriter::currentEndDate() const {
  if (lastFrameAt_) return *lastFrameAt_;
  if (current_) return current_->startedAt;
  return std::chrono::system_clock::now();
}

// State is cleared before the finish is awaited, so the next segment can start from clean fields
// even if the finish times out; the lambda's copy of writer keeps the encoder alive.
asio::awaitable<std::optional<FinishedSegment>> SegmentWriter::closeCurrent(WallTime endedAt) {
  if (!writer_ || !current_) co_return std::nullopt;
  // Ends this segment's fragment timer before the writer is finished.
  timerStop_.request_stop();
  const auto writer = std::move(writer_);
  const SegmentHandle handle = *current_;
  const bool holdsFrames = lastFrameAt_.has_value();
  writer_.reset();
  current_.reset();
  lastPresentationMilliseconds_ = -1;
  lastFrameAt_.reset();

  const fs::path file = dataDirectory_ / handle.relativePath;
  auto failure = std::make_shared<std::string>();
  const runtime::Deadline deadline(clock_, pool_.get_executor());
  // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
  auto finishing = [writer, failure]() -> asio::awaitable<bool> {
    const runtime::CpuMeter::Measure cpu(runtime::CpuStage::encode);
    try {
      writer->finish();
    } catch (const std::exception& e) {
      *failure = e.what();
      // An exception with an empty message still counts as a failure in the check below.
      if (failure->empty()) *failure = "unknown";
    }
    co_return true;
  };
  const auto done = co_await deadline.run(finishLimit, finishing);
  if (!done) {
    kLog.error("Finishing " + handle.relativePath + " did not complete in time; moving on");
  } else if (!failure->empty()) {
    kLog.error("Finishing " + handle.relativePath + " failed: " + *failure);
  }
  if (!holdsFrames) {
    // No frame went in: the file is only a header. Nothing refers to it.
    std::error_code ec;
    fs::remove(file, ec);
    co_return std::nullopt;
  }
  // The reported size is at least 1, even if the size could not be read.
  co_return FinishedSegment{handle, endedAt, std::max<std::int64_t>(fileSize(file), 1)};
}

// Builds "segments/YYYY/MM/DD/HHMMSS-xxxxxxxx.mp4" from local time, with 8 random hex digits so
// segments started in the same second get different names.
std::string SegmentWriter::makeRelativePath(WallTime date) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
  std::tm local{};
  // Presets the fields so they hold defined values should localtime_r fail.
  local.tm_year = 70;
  local.tm_mday = 1;
  ::tzset();
  localtime_r(&seconds, &local);
  char path[96];
  std::snprintf(path, sizeof path, "segments/%04d/%02d/%02d/%02d%02d%02d-%08x.mp4",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, randomWord());
  return path;
}

}  // namespace tovi::video
