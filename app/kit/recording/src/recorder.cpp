#include "tovi/recording/recorder.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cmath>
#include <exception>

#include "tovi/health/recording_health.h"
#include "tovi/log/log.h"
#include "tovi/runtime/one_shot.h"
#include "tovi/runtime/pool.h"
#include "tovi/text/text_merge.h"

namespace tovi::recording {
namespace {

const log::Category recorderLog{"Recorder"};
const QString kOwnID = QStringLiteral("app.tovi.Tovi");
const QString kMakerPrefix = QStringLiteral("app.tovi.");

live::WallTime wall(capture::WallTime at) {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(at);
}
live::WallTime wall(const QDateTime& at) {
  return live::WallTime(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}
QDateTime date(capture::WallTime at) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count(),
      Qt::UTC);
}

TextReading readingOrNone(TextReading reading) {
  if (!reading.read) {
    reading.read = [](text::TextFrame, std::optional<std::vector<QRectF>>,
                      ReadPriority) -> asio::awaitable<TextReading::Lines> {
      co_return TextReading::Lines{};
    };
  }
  if (!reading.warmUp) reading.warmUp = []() -> asio::awaitable<double> { co_return 0.0; };
  return reading;
}

live::RecognizedLine toStored(const text::RecognizedLine& l) {
  return {l.text, l.box,
          l.source == text::TextSource::accessibility ? live::TextSource::accessibility
                                                      : live::TextSource::ocr,
          l.boxIsExact};
}

}  // namespace

std::shared_ptr<Recorder> Recorder::make(RecorderParts parts,
                                         live::RecorderConfiguration configuration) {
  return std::make_shared<Recorder>(std::move(parts), std::move(configuration));
}

Recorder::Recorder(RecorderParts parts, live::RecorderConfiguration configuration)
    : parts_(std::move(parts)),
      configuration_(std::move(configuration)),
      excludedBundleIDs_(configuration_.excludedBundleIDs),
      sink_([this] {
        auto [sink, stream] = runtime::makeStream<live::RecorderState>(16);
        states_.emplace(std::move(stream));
        return std::move(sink);
      }()),
      spans_(*parts_.memoryWriter),
      memory_(*parts_.memoryWriter, parts_.dataDirectory),
      recentFrames_([now = parts_.wallNow] {
        return capture::WallTime(std::chrono::milliseconds(now().toMSecsSinceEpoch()));
      }),
      ocrQueue_(OCRQueue::make(readingOrNone(parts_.textReading),
                               OCRQueue::Options{parts_.clock, parts_.ocrObserver})),
      indexUpkeep_([writer = parts_.memoryWriter] { return writer->compactIndex(); }) {
  memory_.onStored = [this](std::int64_t id, const capture::CapturedFrame& frame) {
    recentFrames_.insert(id, frame);
  };
  publishState();
}

Recorder::~Recorder() {
  resumeTimer_.request_stop();
  consumers_.request_stop();
  if (captureLoop_) captureLoop_->request_stop();
}

runtime::Stream<live::RecorderState> Recorder::takeStates() {
  auto stream = std::move(*states_);
  states_.reset();
  return stream;
}

bool Recorder::isToviItself(const QString& bundleID) {
  if (bundleID == kOwnID) return true;
  if (bundleID == QStringLiteral("pid:%1").arg(QCoreApplication::applicationPid())) return true;
  return bundleID.startsWith(kMakerPrefix);
}

bool Recorder::isExcluded(const QString& bundleID) const {
  return excludedBundleIDs_.contains(bundleID);
}

live::RecorderState Recorder::state() const {
  live::RecorderState s;
  s.status = status_;
  s.framesSeen = framesSeen_;
  s.framesKept = framesKept_;
  s.lastKeptAt = lastKeptAt_;
  return s;
}

void Recorder::publishState() { sink_.push(state()); }

live::WallTime Recorder::now() const { return wall(parts_.wallNow()); }

asio::awaitable<live::RecorderState> Recorder::currentState() {
  auto self = shared_from_this();
  co_return co_await onStrand(
      [](std::shared_ptr<Recorder> r) -> asio::awaitable<live::RecorderState> {
        co_return r->state();
      }(self));
}

// Pause and resume.

asio::awaitable<void> Recorder::pause(std::optional<QDateTime> until) {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r, std::optional<QDateTime> u) -> asio::awaitable<void> {
    r->doPause(std::move(u));
    co_return;
  }(self, std::move(until));
  co_await onStrand(std::move(op));
}

void Recorder::doPause(std::optional<QDateTime> until) {
  if (!started_ || stopping_) return;
  if (status_.kind() == Status::Kind::stopped) return;
  isUserPaused_ = true;
  userPauseUntil_ = until;
  // Only a recorder whose capture runs moves to paused: one that needs permission keeps saying so.
  if (status_.kind() == Status::Kind::needsPermission) return;
  status_ = Status::paused(until);
  spans_.end(now());
  publishState();
  resumeTimer_.request_stop();
  resumeTimer_ = std::stop_source();
  if (!until) return;
  const qint64 ms = std::max<qint64>(0, parts_.wallNow().msecsTo(*until));
  asio::co_spawn(strand(),
                 resumeAfter(weak_from_this(), parts_.clock, std::chrono::milliseconds(ms),
                             resumeTimer_.get_token()),
                 asio::detached);
}

asio::awaitable<void> Recorder::resumeAfter(std::weak_ptr<Recorder> self, runtime::Clock* clock,
                                            runtime::Clock::duration delay, std::stop_token stop) {
  const bool slept = co_await clock->sleepFor(delay, stop);
  if (!slept || stop.stop_requested()) co_return;
  auto r = self.lock();
  if (!r) co_return;
  auto op = [](std::shared_ptr<Recorder> r) -> asio::awaitable<void> {
    r->resumeFromPause();
    co_return;
  }(r);
  co_await r->onStrand(std::move(op));
}

void Recorder::resumeFromPause() {
  if (!isPaused()) return;
  isUserPaused_ = false;
  userPauseUntil_.reset();
  if (!isSystemActive_) return;
  if (stopping_) return;
  status_ = Status::recording();
  publishState();
  beginSpan(now());
}

asio::awaitable<void> Recorder::resume() {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r) -> asio::awaitable<void> {
    r->resumeTimer_.request_stop();
    r->resumeTimer_ = std::stop_source();
    r->resumeFromPause();
    co_return;
  }(self);
  co_await onStrand(std::move(op));
}

void Recorder::beginSpan(live::WallTime at) {
  if (!isRecording() || isIdle_ || !focus_) return;
  if (isExcluded(focus_->bundleID) || isToviItself(focus_->bundleID)) return;
  spans_.begin(*focus_, at);
}

// The frame pipeline.

asio::awaitable<void> Recorder::acquirePipeline() {
  if (!pipelineBusy_) {
    pipelineBusy_ = true;
    co_return;
  }
  auto turn = std::make_shared<runtime::OneShot<bool>>();
  pipelineWaiters_.push_back(turn);
  auto wait = runtime::OneShot<bool>::wait(std::move(turn));
  co_await std::move(wait);
  // Handed over: the flag stays set. The waiter resumed on whatever thread resolved it.
  co_await asio::post(strand(), asio::use_awaitable);
}

void Recorder::releasePipeline() {
  if (!pipelineWaiters_.empty()) {
    auto next = std::move(pipelineWaiters_.front());
    pipelineWaiters_.pop_front();
    next->resolve(true);
    return;
  }
  pipelineBusy_ = false;
}

asio::awaitable<void> Recorder::ingest(capture::CapturedFrame frame) {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r, capture::CapturedFrame f) -> asio::awaitable<void> {
    co_await r->doIngest(std::move(f));
  }(self, std::move(frame));
  co_await onStrand(std::move(op));
}

asio::awaitable<void> Recorder::doIngest(capture::CapturedFrame frame) {
  co_await acquirePipeline();
  std::stop_source watch;
  asio::co_spawn(strand(), watchdog(weak_from_this(), parts_.clock, watch.get_token()),
                 asio::detached);
  try {
    co_await process(std::move(frame));
  } catch (const std::exception& e) {
    recorderLog.error(std::string("A captured frame failed: ") + e.what());
  }
  pipelineStage_ = "idle";
  watch.request_stop();
  releasePipeline();
}

asio::awaitable<void> Recorder::watchdog(std::weak_ptr<Recorder> self, runtime::Clock* clock,
                                         std::stop_token stop) {
  const bool slept = co_await clock->sleepFor(kStuckFrameDelay, stop);
  if (!slept || stop.stop_requested()) co_return;
  auto r = self.lock();
  if (!r) co_return;
  recorderLog.error("A captured frame is still " + r->pipelineStage_ + " after " +
                    std::to_string(kStuckFrameDelay.count()) +
                    " s; nothing new is recorded until it finishes");
}

bool Recorder::isEntirelyBlack(const live::Thumbnail& thumbnail) {
  return !thumbnail.luma.empty() &&
         std::all_of(thumbnail.luma.begin(), thumbnail.luma.end(), [](auto v) { return v == 0; });
}

bool Recorder::canKeep(std::uint64_t pendingID, const context::FocusContext& focus) const {
  return isRecording() && !stopping_ && !isIdle_ && isSystemActive_ && !parts_.secureInput() &&
         !isExcluded(focus.bundleID) && !isToviItself(focus.bundleID) &&
         memory_.contains(pendingID);
}

asio::awaitable<void> Recorder::process(capture::CapturedFrame frame) {
  ++framesSeen_;
  if (!isRecording() || isIdle_ || parts_.secureInput() || !focus_ ||
      isExcluded(focus_->bundleID)) {
    publishState();
    co_return;
  }
  const context::FocusContext focus = *focus_;
  const std::uint64_t id = ++nextPendingID_;
  memory_.addPending(id, frame.capturedAt);
  const auto drop = [&] {
    memory_.drop(id);
    publishState();
  };
  if (!frame.pixelBuffer) {
    recorderLog.error("Thumbnail failed: the frame carries no picture");
    drop();
    co_return;
  }
  live::Thumbnail thumbnail;
  const auto thumbnailStart = runtime::ContinuousClock::now();
  try {
    const capture::Thumbnail t = thumbnailer_.thumbnail(*frame.pixelBuffer);
    thumbnail.width = t.width;
    thumbnail.height = t.height;
    thumbnail.luma = t.luma;
  } catch (const std::exception& e) {
    recorderLog.error(std::string("Thumbnail failed: ") + e.what());
    drop();
    co_return;
  }
  thumbnailMilliseconds_ +=
      std::chrono::duration<double, std::milli>(runtime::ContinuousClock::now() - thumbnailStart)
          .count();
  // A compositor that hides windows from the grab gives black frames: none is kept.
  if (isEntirelyBlack(thumbnail)) {
    health::RecordingHealth::shared().report(
        health::Problem::blackFrames,
        "captured frames come back entirely black while windows are open; none is kept");
    drop();
    co_return;
  }
  health::RecordingHealth::shared().resolve(health::Problem::blackFrames);
  if (!canKeep(id, focus)) {
    drop();
    co_return;
  }
  const bool focusChanged = !lastKeptDisplayID_ || *lastKeptDisplayID_ != frame.displayID ||
                            !lastKeptFocus_ || !focus.hasSameIdentity(*lastKeptFocus_);
  const live::KeepVerdict verdict =
      parts_.keepEvaluator->evaluate(thumbnail, wall(frame.capturedAt), focusChanged);
  if (!verdict.keep) {
    drop();
    co_return;
  }
  pipelineStage_ = "writing video";
  video::AppendResult appended;
  try {
    const pixels::PixelBuffer& b = *frame.pixelBuffer;
    video::VideoFrame v{media::BgraView{b.data(), b.width(), b.height(),
                                        static_cast<std::ptrdiff_t>(b.bytesPerRow())},
                        frame.capturedAt};
    auto op = parts_.segmentWriter->append(v);
    appended = co_await std::move(op);
  } catch (const video::SegmentWriterError& e) {
    recorderLog.error(std::string("Encoding a kept frame failed: ") + e.what());
    // Segments the failed call closed hold frames: the store still learns that they ended.
    for (const auto& closed : e.closedSegments()) memory_.finishSegment(closed);
    drop();
    co_return;
  } catch (const std::exception& e) {
    recorderLog.error(std::string("Encoding a kept frame failed: ") + e.what());
    drop();
    co_return;
  }
  if (appended.rotatedFrom) memory_.finishSegment(*appended.rotatedFrom);
  if (appended.alsoClosed) memory_.finishSegment(*appended.alsoClosed);
  const std::optional<std::int64_t> segmentID = memory_.segmentID(appended.segment);
  if (!segmentID || !canKeep(id, focus)) {
    drop();
    co_return;
  }
  lastKeptDisplayID_ = frame.displayID;
  lastKeptFocus_ = focus;
  lastKeptAt_ = date(frame.capturedAt);
  ++framesKept_;
  QueuedFrame queued;
  queued.id = id;
  queued.frame = frame.deepCopy();
  queued.segmentID = *segmentID;
  queued.ptsMilliseconds = appended.ptsMilliseconds;
  queued.focus = focus;
  queued.changeRatio = verdict.changeRatio;
  memory_.addQueued(queued);
  pipelineStage_ = "queueing text";
  // The window's accessibility text is read beside the recognition and joined when storing.
  auto reading = std::make_shared<ReadingShot>();
  asio::co_spawn(runtime::processPool(),
                 readAccessibility(parts_.readAccessibility, focus, frame.displayID, reading),
                 asio::detached);
  OCRQueue::Completion completion = [weak = weak_from_this(), reading](
                                        QueuedFrame f, std::vector<text::RecognizedLine> lines) {
    return storeWhenRead(weak, reading, std::move(f), std::move(lines));
  };
  auto enqueue = ocrQueue_->enqueue(std::move(queued), std::move(completion));
  co_await std::move(enqueue);
  publishState();
}

asio::awaitable<void> Recorder::readAccessibility(AccessibilityRead read,
                                                  context::FocusContext focus,
                                                  capture::DisplayId display,
                                                  std::shared_ptr<ReadingShot> reading) {
  context::AccessibilityReading result;
  if (read) {
    try {
      auto op = read(std::move(focus), display);
      result = co_await std::move(op);
    } catch (const std::exception& e) {
      recorderLog.error(std::string("Reading the window's text failed: ") + e.what());
    }
  }
  reading->resolve(std::move(result));
}

asio::awaitable<void> Recorder::storeWhenRead(std::weak_ptr<Recorder> self,
                                              std::shared_ptr<ReadingShot> reading,
                                              QueuedFrame frame,
                                              std::vector<text::RecognizedLine> lines) {
  auto wait = ReadingShot::wait(std::move(reading));
  context::AccessibilityReading accessibility = co_await std::move(wait);
  auto r = self.lock();
  if (!r) co_return;
  auto op = [](std::shared_ptr<Recorder> r, QueuedFrame f, std::vector<text::RecognizedLine> l,
               context::AccessibilityReading a) -> asio::awaitable<void> {
    r->store(f, std::move(l), a);
    co_return;
  }(r, std::move(frame), std::move(lines), std::move(accessibility));
  co_await r->onStrand(std::move(op));
}

void Recorder::store(const QueuedFrame& frame, std::vector<text::RecognizedLine> ocr,
                     const context::AccessibilityReading& accessibility) {
  std::vector<text::RecognizedLine> windowLines;
  if (parts_.readAccessibility) {
    ++accessibilityReads_;
    accessibilityMilliseconds_ += accessibility.milliseconds;
    accessibilityLines_ += static_cast<std::int64_t>(accessibility.lines.size());
    if (accessibility.truncated) ++accessibilityTruncatedReads_;
    windowLines.reserve(accessibility.lines.size());
    for (const auto& l : accessibility.lines) {
      windowLines.push_back({l.text, l.box, text::TextSource::accessibility, l.boxIsExact});
    }
  }
  const text::MergedText merged = text::TextMerge::merge(ocr, windowLines);
  ocrLinesReplaced_ += merged.replaced;
  std::vector<live::RecognizedLine> lines;
  lines.reserve(merged.lines.size());
  for (const auto& l : merged.lines) lines.push_back(toStored(l));
  memory_.record(frame, std::move(lines));
}

asio::awaitable<RecorderMetrics> Recorder::metrics() {
  auto op = [](std::shared_ptr<Recorder> r) -> asio::awaitable<RecorderMetrics> {
    auto queued = r->ocrQueue_->metrics();
    const TextQueueMetrics text = co_await std::move(queued);
    co_await asio::post(r->strand(), asio::use_awaitable);
    RecorderMetrics m;
    m.framesSeen = r->framesSeen_;
    m.framesKept = r->framesKept_;
    m.ocrJobs = text.jobs;
    m.ocrLines = text.lines;
    m.ocrMilliseconds = text.milliseconds;
    m.thumbnailMilliseconds = r->thumbnailMilliseconds_;
    m.ocrWarmUpMilliseconds = text.warmUpMilliseconds;
    m.accessibilityReads = r->accessibilityReads_;
    m.accessibilityMilliseconds = r->accessibilityMilliseconds_;
    m.accessibilityLines = r->accessibilityLines_;
    m.accessibilityTruncatedReads = r->accessibilityTruncatedReads_;
    m.ocrLinesReplaced = r->ocrLinesReplaced_;
    co_return m;
  }(shared_from_this());
  co_return co_await onStrand(std::move(op));
}

asio::awaitable<void> Recorder::finishOpenSegment() {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r) -> asio::awaitable<void> {
    co_await r->doFinishOpenSegment();
  }(self);
  co_await onStrand(std::move(op));
}

asio::awaitable<void> Recorder::doFinishOpenSegment() {
  co_await acquirePipeline();
  {
    auto drain = ocrQueue_->finishPending();
    co_await std::move(drain);
  }
  memory_.flushPending();
  if (parts_.segmentWriter) {
    try {
      auto op = parts_.segmentWriter->finish();
      const auto finished = co_await std::move(op);
      if (finished) memory_.finishSegment(*finished);
    } catch (const std::exception& e) {
      recorderLog.error(std::string("Finishing a segment failed: ") + e.what());
    }
    co_await asio::post(strand(), asio::use_awaitable);
  }
  releasePipeline();
}

asio::awaitable<void> Recorder::discardPending(model::DateRange range) {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r, model::DateRange d) -> asio::awaitable<void> {
    const auto from = capture::WallTime(std::chrono::milliseconds(d.lower.toMSecsSinceEpoch()));
    const auto to = capture::WallTime(std::chrono::milliseconds(d.upper.toMSecsSinceEpoch()));
    r->memory_.discard(CaptureRange{from, to});
    r->recentFrames_.discard(CaptureRange{from, to});
    auto forget = r->ocrQueue_->discardPending(CaptureRange{from, to});
    co_await std::move(forget);
  }(self, std::move(range));
  co_await onStrand(std::move(op));
}

asio::awaitable<std::optional<model::MemoryImage>> Recorder::recentFrame(std::int64_t id) {
  auto op = [](std::shared_ptr<Recorder> r,
               std::int64_t i) -> asio::awaitable<std::optional<model::MemoryImage>> {
    co_return r->recentFrames_.image(i);
  }(shared_from_this(), id);
  co_return co_await onStrand(std::move(op));
}

asio::awaitable<std::optional<live::PreviewFrame>> Recorder::latestFrame() {
  auto op = [](std::shared_ptr<Recorder> r) -> asio::awaitable<std::optional<live::PreviewFrame>> {
    co_return r->recentFrames_.latest();
  }(shared_from_this());
  co_return co_await onStrand(std::move(op));
}

// Start, reconfiguration and stop.

asio::awaitable<void> Recorder::start() {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r) -> asio::awaitable<void> {
    co_await r->doStart();
  }(self);
  co_await onStrand(std::move(op));
}

asio::awaitable<void> Recorder::doStart() {
  if (started_ || stopping_) co_return;
  if (!parts_.preflight()) {
    status_ = Status::needsPermission();
    publishState();
    recorderLog.error(noDisplayText);
    co_return;
  }
  started_ = true;
  {
    auto warm = ocrQueue_->warmUp();
    co_await std::move(warm);
  }
  if (parts_.activity) {
    auto op = parts_.activity->start();
    isSystemActive_ = co_await std::move(op);
    asio::co_spawn(strand(), consumeActivity(weak_from_this(), consumers_.get_token()),
                   asio::detached);
  }
  if (parts_.capture) {
    auto op = parts_.capture->setSystemActive(isSystemActive_);
    co_await std::move(op);
  }
  if (parts_.focusTracker) {
    auto op = parts_.focusTracker->start();
    co_await std::move(op);
    if (stopping_) {
      auto stopOp = parts_.focusTracker->stop();
      co_await std::move(stopOp);
      co_return;
    }
    auto current = parts_.focusTracker->currentContext();
    focus_ = co_await std::move(current);
    asio::co_spawn(strand(), consumeFocus(weak_from_this(), consumers_.get_token()),
                   asio::detached);
  }
  status_ = isSystemActive_ ? Status::recording() : Status::paused(std::nullopt);
  publishState();
  followAway();
  if (parts_.capture) {
    std::string failure;
    bool permission = false;
    try {
      auto op = parts_.capture->start();
      co_await std::move(op);
    } catch (const capture::CaptureError& e) {
      failure = e.what();
      if (failure.empty()) failure = "capture error";
      permission = e.kind() == capture::CaptureError::Kind::permissionDenied ||
                   e.kind() == capture::CaptureError::Kind::noDisplay;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      recorderLog.error("Capture did not start: " + failure);
      if (!permission)
        health::RecordingHealth::shared().report(health::Problem::captureFailed,
                                                 "Capture did not start: " + failure);
      status_ = permission ? Status::needsPermission() : Status::stopped();
      publishState();
      // Nothing consumes frames now: stop following focus and the session too, so a wake or an
      // unlock does not restart a capture.
      consumers_.request_stop();
      if (parts_.focusTracker) {
        auto op = parts_.focusTracker->stop();
        co_await std::move(op);
      }
      if (parts_.activity) {
        auto op = parts_.activity->stop();
        co_await std::move(op);
      }
      co_return;
    }
    health::RecordingHealth::shared().resolve(health::Problem::captureFailed);
    if (stopping_) {
      auto op = parts_.capture->stop();
      co_await std::move(op);
      co_return;
    }
    captureLoop_.emplace();
    captureDone_ = std::make_shared<runtime::OneShot<bool>>();
    asio::co_spawn(
        strand(),
        consumeFrames(weak_from_this(), parts_.capture->takeFrames(), captureLoop_->get_token()),
        [done = captureDone_](std::exception_ptr) { done->resolve(true); });
  }
  beginSpan(now());
}

asio::awaitable<void> Recorder::consumeFrames(std::weak_ptr<Recorder> self,
                                              runtime::Stream<capture::CapturedFrame> frames,
                                              std::stop_token stop) {
  auto r = self.lock();
  if (!r) co_return;
  while (!stop.stop_requested()) {
    auto next = frames.next(stop);
    auto frame = co_await std::move(next);
    if (!frame) break;
    co_await asio::post(r->strand(), asio::use_awaitable);
    co_await r->doIngest(std::move(*frame));
  }
}

asio::awaitable<void> Recorder::consumeFocus(std::weak_ptr<Recorder> self, std::stop_token stop) {
  auto r = self.lock();
  if (!r) co_return;
  auto tracker = r->parts_.focusTracker;
  while (!stop.stop_requested()) {
    auto next = tracker->events().next(stop);
    auto event = co_await std::move(next);
    if (!event) break;
    co_await asio::post(r->strand(), asio::use_awaitable);
    co_await r->doFocusEvent(std::move(*event));
  }
}

asio::awaitable<void> Recorder::consumeActivity(std::weak_ptr<Recorder> self,
                                                std::stop_token stop) {
  std::shared_ptr<context::SystemActivityMonitor> monitor;
  if (auto r = self.lock()) monitor = r->parts_.activity;
  if (!monitor) co_return;
  while (!stop.stop_requested()) {
    auto next = monitor->changes().next(stop);
    auto active = co_await std::move(next);
    if (!active) break;
    auto r = self.lock();
    if (!r) continue;
    co_await asio::post(r->strand(), asio::use_awaitable);
    co_await r->doSystemActivityChanged(*active);
  }
}

asio::awaitable<void> Recorder::focusEvent(context::FocusEvent event) {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r, context::FocusEvent e) -> asio::awaitable<void> {
    co_await r->doFocusEvent(std::move(e));
  }(self, std::move(event));
  co_await onStrand(std::move(op));
}

asio::awaitable<void> Recorder::doFocusEvent(context::FocusEvent event) {
  if (status_.kind() == Status::Kind::stopped) co_return;
  if (auto* changed = std::get_if<context::FocusChanged>(&event)) {
    focus_ = changed->context;
    if (isRecording() && !isIdle_) {
      const auto at = wall(changed->context.at);
      spans_.end(at);
      beginSpan(at);
    }
  } else if (auto* idle = std::get_if<context::FocusIdle>(&event)) {
    isIdle_ = true;
    if (isRecording()) spans_.end(wall(idle->since));
  } else if (auto* resumed = std::get_if<context::FocusResumed>(&event)) {
    isIdle_ = false;
    if (isRecording()) beginSpan(wall(resumed->at));
  }
  followAway();
}

asio::awaitable<void> Recorder::systemActivityChanged(bool active) {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r, bool a) -> asio::awaitable<void> {
    co_await r->doSystemActivityChanged(a);
  }(self, active);
  co_await onStrand(std::move(op));
}

asio::awaitable<void> Recorder::doSystemActivityChanged(bool active) {
  if (!started_ || stopping_) co_return;
  // A recorder whose capture never started has nothing to wake.
  const bool capturing = isRecording() || isPaused();
  isSystemActive_ = active;
  followAway();
  if (active && !isUserPaused_) {
    resumeFromPause();
  } else if (active) {
    if (capturing) status_ = Status::paused(userPauseUntil_);
    publishState();
  } else {
    if (isRecording()) status_ = Status::paused(std::nullopt);
    spans_.end(now());
    publishState();
  }
  if (parts_.capture && capturing) {
    auto op = parts_.capture->setSystemActive(active);
    co_await std::move(op);
  }
}

asio::awaitable<void> Recorder::apply(live::RecorderConfiguration configuration) {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r,
               live::RecorderConfiguration c) -> asio::awaitable<void> {
    r->configuration_ = c;
    r->excludedBundleIDs_ = c.excludedBundleIDs;
    if (r->focus_ && r->isExcluded(r->focus_->bundleID)) r->spans_.end(r->now());
    if (r->parts_.segmentWriter) {
      auto w = r->parts_.segmentWriter->apply(c.compression == live::Compression::faster
                                                  ? video::Compression::faster
                                                  : video::Compression::smaller,
                                              c.segmentDuration);
      co_await std::move(w);
    }
    if (r->parts_.focusTracker) {
      auto f = r->parts_.focusTracker->updateIdleThreshold(c.idleThreshold);
      co_await std::move(f);
    }
    if (r->parts_.capture) {
      std::set<std::string> excluded;
      for (const auto& id : c.excludedBundleIDs) excluded.insert(id.toStdString());
      auto a = r->parts_.capture->apply(
          capture::CaptureServiceConfiguration(c.captureInterval, excluded));
      co_await std::move(a);
    }
    co_await asio::post(r->strand(), asio::use_awaitable);
    r->beginSpan(r->now());
  }(self, std::move(configuration));
  co_await onStrand(std::move(op));
}

asio::awaitable<void> Recorder::stop() {
  auto self = shared_from_this();
  auto op = [](std::shared_ptr<Recorder> r) -> asio::awaitable<void> {
    co_await r->doStop();
  }(self);
  co_await onStrand(std::move(op));
}

void Recorder::followAway() {
  indexUpkeep_.setAway(started_ && !stopping_ && (isIdle_ || !isSystemActive_));
}

asio::awaitable<void> Recorder::doStop() {
  if (stopping_) co_return;
  const bool wasStarted = started_;
  stopping_ = true;
  followAway();
  status_ = Status::stopped();
  publishState();
  if (!wasStarted) {
    sink_.finish();
    co_return;
  }
  resumeTimer_.request_stop();
  if (parts_.activity) {
    auto op = parts_.activity->stop();
    co_await std::move(op);
  }
  if (parts_.capture) {
    auto op = parts_.capture->stop();
    co_await std::move(op);
  }
  if (captureLoop_) {
    captureLoop_->request_stop();
    auto wait = runtime::OneShot<bool>::wait(captureDone_);
    co_await std::move(wait);
    co_await asio::post(strand(), asio::use_awaitable);
  }
  consumers_.request_stop();
  if (parts_.focusTracker) {
    auto op = parts_.focusTracker->stop();
    co_await std::move(op);
  }
  spans_.end(now());
  co_await doFinishOpenSegment();
  publishState();
  sink_.finish();
}

}  // namespace tovi::recording
