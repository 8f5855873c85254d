#pragma once
// The recorder: captured frames pass its gates and the store's keep question, are appended to the
// rotating video segments, have their text read and are stored with it; it follows focus,
// idleness and the session, pauses and resumes, and stops with its text drained and its segment
// finished. Every service it drives is optional, so parts of it can be exercised alone.
#include <QtCore/QDateTime>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "tovi/capture/capture_service.h"
#include "tovi/capture/thumbnailer.h"
#include "tovi/context/accessibility_text.h"
#include "tovi/context/focus_tracker.h"
#include "tovi/context/system_activity.h"
#include "tovi/live/recorder.h"
#include "tovi/recording/index_upkeep.h"
#include "tovi/recording/recent_frames.h"
#include "tovi/recording/recording_memory.h"
#include "tovi/recording/span_tracker.h"
#include "tovi/recording/text_queue.h"
#include "tovi/runtime/actor.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/one_shot.h"
#include "tovi/runtime/stream.h"
#include "tovi/video/segment_writer.h"

namespace tovi::recording {

// Reads the accessibility text of the focused window for a frame of a display. Never fails.
using AccessibilityRead = std::function<asio::awaitable<context::AccessibilityReading>(
    context::FocusContext, capture::DisplayId)>;

// What the recorder counted, with its text queue's counters.
struct RecorderMetrics {
  std::int64_t framesSeen = 0;
  std::int64_t framesKept = 0;
  std::int64_t ocrJobs = 0;
  std::int64_t ocrLines = 0;
  double ocrMilliseconds = 0;
  double thumbnailMilliseconds = 0;
  std::optional<double> ocrWarmUpMilliseconds;
  std::int64_t accessibilityReads = 0;
  double accessibilityMilliseconds = 0;
  std::int64_t accessibilityLines = 0;
  std::int64_t accessibilityTruncatedReads = 0;
  std::int64_t ocrLinesReplaced = 0;
  friend bool operator==(const RecorderMetrics&, const RecorderMetrics&) = default;

  double averageOCRMilliseconds() const { return ocrJobs > 0 ? ocrMilliseconds / ocrJobs : 0; }
  double averageThumbnailMilliseconds() const {
    return framesSeen > 0 ? thumbnailMilliseconds / framesSeen : 0;
  }
  double averageAccessibilityMilliseconds() const {
    return accessibilityReads > 0 ? accessibilityMilliseconds / accessibilityReads : 0;
  }
  double averageAccessibilityLines() const {
    return accessibilityReads > 0 ? double(accessibilityLines) / accessibilityReads : 0;
  }
};

struct RecorderParts {
  std::filesystem::path dataDirectory;
  std::shared_ptr<live::KeepEvaluator> keepEvaluator;
  std::shared_ptr<live::MemoryWriter> memoryWriter;
  std::shared_ptr<capture::CaptureService> capture;
  std::shared_ptr<video::SegmentWriter> segmentWriter;
  std::shared_ptr<context::FocusTracker> focusTracker;
  std::shared_ptr<context::SystemActivityMonitor> activity;
  // The text recognizer the text queue reads with; without one, frames are stored without text.
  TextReading textReading;
  // Without one, frames carry no accessibility text.
  AccessibilityRead readAccessibility;
  // Told of every finished read of a stored frame.
  text::OCRMeasurementObserver ocrObserver;
  // Whether the screen can be captured at all (the X display is reachable and a grab works).
  std::function<bool()> preflight = [] { return true; };
  // True while the keyboard focus is in a password field.
  std::function<bool()> secureInput = [] { return false; };
  runtime::Clock* clock = &runtime::processClock();
  std::function<QDateTime()> wallNow = [] { return QDateTime::currentDateTimeUtc(); };
};

class Recorder final : public live::Recorder,
                       public runtime::Actor,
                       public std::enable_shared_from_this<Recorder> {
 public:
  static std::shared_ptr<Recorder> make(RecorderParts parts,
                                        live::RecorderConfiguration configuration);
  ~Recorder() override;

  runtime::Stream<live::RecorderState> takeStates() override;
  asio::awaitable<live::RecorderState> currentState() override;
  asio::awaitable<void> start() override;
  asio::awaitable<void> apply(live::RecorderConfiguration configuration) override;
  asio::awaitable<void> stop() override;
  asio::awaitable<void> pause(std::optional<QDateTime> until) override;
  asio::awaitable<void> resume() override;
  asio::awaitable<void> discardPending(model::DateRange range) override;
  asio::awaitable<void> finishOpenSegment() override;
  asio::awaitable<std::optional<model::MemoryImage>> recentFrame(std::int64_t id) override;
  asio::awaitable<std::optional<live::PreviewFrame>> latestFrame() override;
  asio::awaitable<RecorderMetrics> metrics();

  // Tovi's own application id, or one of its maker's.
  static bool isToviItself(const QString& bundleID);
  // Every pixel black: what a grab gives of windows a compositor keeps from it.
  static bool isEntirelyBlack(const live::Thumbnail& thumbnail);
  // The user text of a session where the screen cannot be captured.
  static constexpr const char* noDisplayText =
      "Tovi cannot capture the screen: no X11 display is reachable.";

  // Feeds one frame through the pipeline, as the capture consumer does (for tests).
  asio::awaitable<void> ingest(capture::CapturedFrame frame);
  // Applies a focus event or an activity change, as the consumers do (for tests).
  asio::awaitable<void> focusEvent(context::FocusEvent event);
  asio::awaitable<void> systemActivityChanged(bool active);

  Recorder(RecorderParts parts, live::RecorderConfiguration configuration);

 private:
  using Status = model::RecorderStatus;
  bool isRecording() const { return status_.kind() == Status::Kind::recording; }
  bool isPaused() const { return status_.kind() == Status::Kind::paused; }
  bool isExcluded(const QString& bundleID) const;
  void publishState();
  live::RecorderState state() const;
  live::WallTime now() const;
  void doPause(std::optional<QDateTime> until);
  void resumeFromPause();
  void beginSpan(live::WallTime at);
  bool canKeep(std::uint64_t pendingID, const context::FocusContext& focus) const;
  asio::awaitable<void> acquirePipeline();
  void releasePipeline();
  asio::awaitable<void> doIngest(capture::CapturedFrame frame);
  asio::awaitable<void> process(capture::CapturedFrame frame);
  void store(const QueuedFrame& frame, std::vector<text::RecognizedLine> ocr,
             const context::AccessibilityReading& accessibility);
  using ReadingShot = runtime::OneShot<context::AccessibilityReading>;
  static asio::awaitable<void> storeWhenRead(std::weak_ptr<Recorder> self,
                                             std::shared_ptr<ReadingShot> reading,
                                             QueuedFrame frame,
                                             std::vector<text::RecognizedLine> lines);
  static asio::awaitable<void> readAccessibility(AccessibilityRead read,
                                                 context::FocusContext focus,
                                                 capture::DisplayId display,
                                                 std::shared_ptr<ReadingShot> reading);
  asio::awaitable<void> doStart();
  asio::awaitable<void> doStop();
  asio::awaitable<void> doFinishOpenSegment();
  asio::awaitable<void> doFocusEvent(context::FocusEvent event);
  asio::awaitable<void> doSystemActivityChanged(bool active);
  // Tells the index upkeep whether the user is away, after a change of idleness or activity.
  void followAway();
  static asio::awaitable<void> resumeAfter(std::weak_ptr<Recorder> self, runtime::Clock* clock,
                                           runtime::Clock::duration delay, std::stop_token stop);
  static asio::awaitable<void> watchdog(std::weak_ptr<Recorder> self, runtime::Clock* clock,
                                        std::stop_token stop);
  static asio::awaitable<void> consumeFrames(std::weak_ptr<Recorder> self,
                                             runtime::Stream<capture::CapturedFrame> frames,
                                             std::stop_token stop);
  static asio::awaitable<void> consumeFocus(std::weak_ptr<Recorder> self, std::stop_token stop);
  static asio::awaitable<void> consumeActivity(std::weak_ptr<Recorder> self, std::stop_token stop);

  RecorderParts parts_;
  live::RecorderConfiguration configuration_;
  std::set<QString> excludedBundleIDs_;
  std::optional<runtime::Stream<live::RecorderState>> states_;  // before sink_, which fills it
  runtime::StreamSink<live::RecorderState> sink_;
  capture::Thumbnailer thumbnailer_;
  SpanTracker spans_;
  RecordingMemory memory_;
  RecentFrames recentFrames_;
  Status status_ = Status::stopped();
  bool started_ = false;
  bool stopping_ = false;
  bool isSystemActive_ = true;
  bool isUserPaused_ = false;
  std::optional<QDateTime> userPauseUntil_;
  bool isIdle_ = false;
  std::optional<context::FocusContext> focus_;
  std::optional<context::FocusContext> lastKeptFocus_;
  std::optional<capture::DisplayId> lastKeptDisplayID_;
  std::optional<QDateTime> lastKeptAt_;
  std::int64_t framesSeen_ = 0;
  std::int64_t framesKept_ = 0;
  std::uint64_t nextPendingID_ = 1;
  bool pipelineBusy_ = false;
  std::deque<std::shared_ptr<runtime::OneShot<bool>>> pipelineWaiters_;
  std::string pipelineStage_ = "idle";
  std::shared_ptr<OCRQueue> ocrQueue_;
  double thumbnailMilliseconds_ = 0;
  std::int64_t accessibilityReads_ = 0;
  double accessibilityMilliseconds_ = 0;
  std::int64_t accessibilityLines_ = 0;
  std::int64_t accessibilityTruncatedReads_ = 0;
  std::int64_t ocrLinesReplaced_ = 0;
  std::stop_source resumeTimer_;
  std::stop_source consumers_;
  std::optional<std::stop_source> captureLoop_;
  std::shared_ptr<runtime::OneShot<bool>> captureDone_;
  // While the user is away (idle or the session locked), the memory's search index is merged a
  // step at a time. Last, so that its thread ends before anything else of the recorder goes.
  IndexUpkeep indexUpkeep_;
};

// The first stuck-frame report comes after this long.
inline constexpr std::chrono::seconds kStuckFrameDelay{30};

}  // namespace tovi::recording
