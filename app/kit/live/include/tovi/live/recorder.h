#pragma once
// What the memory service needs of the recorder, the thumbnailer and the text reader: the values
// the recording path hands to the store, the two store contracts the recorder writes through, and
// the recorder's controls. The recorder itself is built elsewhere and plugged in through
// RecorderFactory.
#include <QtCore/QDateTime>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "tovi/model/date_range.h"
#include "tovi/model/memory_image.h"
#include "tovi/model/recorder_status.h"
#include "tovi/runtime/stream.h"

namespace tovi::live {

// A wall-clock instant as the capture side takes it, finer than a millisecond.
using WallTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// A small luma picture of a captured frame (160 by 90), row by row from the top.
struct Thumbnail {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> luma;
};

enum class TextSource { ocr, accessibility };

// One line of text read from a frame; `box` is normalised to the frame, origin top left.
struct RecognizedLine {
  QString text;
  QRectF box;
  TextSource source = TextSource::ocr;
  bool boxIsExact = false;
  friend bool operator==(const RecognizedLine&, const RecognizedLine&) = default;
};

struct KeepVerdict {
  bool keep = false;
  float changeRatio = 0;
  friend bool operator==(const KeepVerdict&, const KeepVerdict&) = default;
};

// One kept frame with its text, ready to be stored.
struct RecordedFrame {
  WallTime capturedAt;
  std::int64_t segmentID = 0;
  std::int64_t ptsMilliseconds = 0;
  QString bundleID;
  QString appName;
  std::optional<QString> windowTitle;
  std::optional<QUrl> url;
  float changeRatio = 0;
  std::vector<RecognizedLine> lines;
  friend bool operator==(const RecordedFrame&, const RecordedFrame&) = default;
};

// Is this captured frame worth keeping? Never fails.
class KeepEvaluator {
 public:
  virtual ~KeepEvaluator() = default;
  virtual KeepVerdict evaluate(const Thumbnail& thumbnail, WallTime at, bool focusChanged) = 0;
};

// Where the recorder registers segments, stores frames and opens and closes spans. Each call may
// throw; the recorder logs the failure and goes on.
class MemoryWriter {
 public:
  virtual ~MemoryWriter() = default;
  virtual std::int64_t beginSegment(const QString& relativePath, WallTime startedAt,
                                    std::int64_t width, std::int64_t height) = 0;
  virtual void finishSegment(std::int64_t id, WallTime endedAt, std::int64_t bytes) = 0;
  virtual std::int64_t recordFrame(const RecordedFrame& frame) = 0;
  virtual std::int64_t beginSpan(const QString& bundleID, const QString& appName,
                                 const std::optional<QString>& windowTitle,
                                 const std::optional<QUrl>& url, WallTime at) = 0;
  virtual void endSpan(std::int64_t id, WallTime at) = 0;
  // One bounded step of keeping the memory's search index compact, run while the user is away
  // (on a thread of the recorder's own); true while more remains. Nothing to do by default.
  virtual bool compactIndex() { return false; }
};

enum class Compression { faster, smaller };

struct RecorderConfiguration {
  double captureInterval = 2;  // seconds
  double segmentDuration = 300;
  Compression compression = Compression::smaller;
  std::set<QString> excludedBundleIDs;
  double idleThreshold = 120;
  friend bool operator==(const RecorderConfiguration&, const RecorderConfiguration&) = default;
};

struct RecorderState {
  model::RecorderStatus status = model::RecorderStatus::stopped();
  std::int64_t framesSeen = 0;
  std::int64_t framesKept = 0;
  std::optional<QDateTime> lastKeptAt;
  friend bool operator==(const RecorderState&, const RecorderState&) = default;
};

// A recent preview of a stored frame that the recorder still holds.
struct PreviewFrame {
  std::int64_t id = 0;
  model::MemoryImage image;
};

// The recorder's controls as the memory service uses them. Every operation runs on the
// recorder's own executor; the caller resumes on its own.
class Recorder {
 public:
  virtual ~Recorder() = default;

  // The recorder's states, oldest first (the first is its initial stopped state); one consumer
  // takes it, once. The stream ends when the recorder stops.
  virtual runtime::Stream<RecorderState> takeStates() = 0;
  virtual asio::awaitable<RecorderState> currentState() = 0;

  virtual asio::awaitable<void> start() = 0;
  virtual asio::awaitable<void> apply(RecorderConfiguration configuration) = 0;
  virtual asio::awaitable<void> stop() = 0;
  // Pauses until the date (none: until resumed); the recorder resumes itself when it comes.
  virtual asio::awaitable<void> pause(std::optional<QDateTime> until) = 0;
  // Cancels a timed resume and records again when paused.
  virtual asio::awaitable<void> resume() = 0;
  // Drops pending captures, queued frames and previews captured in the range (bounds included).
  virtual asio::awaitable<void> discardPending(model::DateRange range) = 0;
  // Closes the open segment file and finishes it in the store.
  virtual asio::awaitable<void> finishOpenSegment() = 0;

  virtual asio::awaitable<std::optional<model::MemoryImage>> recentFrame(std::int64_t id) = 0;
  virtual asio::awaitable<std::optional<PreviewFrame>> latestFrame() = 0;
};

class EngineAdapter;

// Builds a new, not yet started recorder over one adapter, which serves as both its keep
// evaluator and its memory writer.
using RecorderFactory = std::function<std::shared_ptr<Recorder>(
    const QString& dataDirectory, std::shared_ptr<EngineAdapter> adapter,
    const RecorderConfiguration& configuration)>;

}  // namespace tovi::live
