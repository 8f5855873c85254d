#include "tovi/recording/recorder.h"

#include <QtCore/QCoreApplication>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cmath>
#include <exception>

#include "tovi/health/recording_health.h"
#include "tovi/log/log.h"
#include "tovi/runtime/deadline.h"
#include "tovi/runtime/one_shot.h"
#include "tovi/runtime/pool.h"

namespace tovi::recording {
namespace {

const log::Category recorderLog{"Recorder"};
const QString kOwnID = QStringLiteral("app.tovi.Tovi");
const QString kMakerPrefix = QStringLiteral("app.tovi.");

live::WallTime wall(const QDateTime& at) {
  return live::WallTime(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}
FramePipeline::Parts pipelineParts(const RecorderParts& parts) {
  FramePipeline::Parts p;
  p.dataDirectory = parts.dataDirectory;
  p.keepEvaluator = parts.keepEvaluator;
  p.memoryWriter = parts.memoryWriter;
  p.segmentWriter = parts.segmentWriter;
  p.textReading = parts.textReading;
  p.readAccessibility = parts.readAccessibility;
  p.ocrObserver = parts.ocrObserver;
  p.clock = parts.clock;
  p.wallNow = parts.wallNow;
  p.accessibilityWait = parts.accessibilityWait;
  return p;
}

}  // namespace

std::shared_ptr<Recorder> Recorder::make(RecorderParts parts,
                                         live::RecorderConfiguration configuration) {
  auto recorder = std::make_shared<Recorder>(std::move(parts), std::move(configuration));
  // The pipeline is a part of the recorder: what it starts keeps the whole recorder alive.
  recorder->pipeline_.bind(std::shared_ptr<FramePipeline>(recorder, &recorder->pipeline_));
  return recorder;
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
      pipeline_(pipelineParts(parts_), strand(),
                [this](const context::FocusContext& focus) { return canKeep(focus); }),
      indexUpkeep_([writer = parts_.memoryWriter] { return writer->compactIndex(); }) {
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
  s.framesKept = pipeline_.framesKept();
  s.lastKeptAt = pipeline_.lastKeptAt();
  return s;
}

void Recorder::publishState() { sink_.push(state()); }

live::WallTime Recorder::now() const { return wall(parts_.wallNow()); }

asio::awaitable<live::RecorderState> Recorder::currentState() {
  return hop(shared_from_this(), [](Recorder& r) { return r.state(); });
}

// Pause and resume.

asio::awaitable<void> Recorder::pause(std::optional<QDateTime> until) {
  return hop(shared_from_this(), &Recorder::doPause, std::move(until));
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
  auto resuming = hop(std::move(r), &Recorder::resumeFromPause);
  co_await std::move(resuming);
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
  return hop(shared_from_this(), [](Recorder& r) {
    r.resumeTimer_.request_stop();
    r.resumeTimer_ = std::stop_source();
    r.resumeFromPause();
  });
}

void Recorder::beginSpan(live::WallTime at) {
  if (!isRecording() || isIdle_ || !focus_) return;
  if (isExcluded(focus_->bundleID) || isToviItself(focus_->bundleID)) return;
  spans_.begin(*focus_, at);
}

// The frame pipeline.

asio::awaitable<void> Recorder::ingest(capture::CapturedFrame frame) {
  return hop(shared_from_this(), &Recorder::doIngest, std::move(frame));
}

asio::awaitable<void> Recorder::doIngest(capture::CapturedFrame frame) {
  auto ingesting = pipeline_.ingest(std::move(frame), [this] { return admit(); });
  co_await std::move(ingesting);
  publishState();
}

std::optional<context::FocusContext> Recorder::admit() {
  ++framesSeen_;
  if (!isRecording() || isIdle_ || parts_.secureInput() || !focus_ ||
      isExcluded(focus_->bundleID)) {
    return std::nullopt;
  }
  return focus_;
}

bool Recorder::canKeep(const context::FocusContext& focus) const {
  return isRecording() && !stopping_ && !isIdle_ && isSystemActive_ && !parts_.secureInput() &&
         !isExcluded(focus.bundleID) && !isToviItself(focus.bundleID);
}

asio::awaitable<RecorderMetrics> Recorder::metrics() {
  return hop(shared_from_this(), &Recorder::doMetrics);
}

asio::awaitable<RecorderMetrics> Recorder::doMetrics() {
  const PipelineMetrics p = co_await pipeline_.metrics();
  RecorderMetrics m;
  m.framesSeen = framesSeen_;
  m.framesKept = p.framesKept;
  m.ocrJobs = p.text.jobs;
  m.ocrLines = p.text.lines;
  m.ocrMilliseconds = p.text.milliseconds;
  m.thumbnailMilliseconds = p.thumbnailMilliseconds;
  m.ocrWarmUpMilliseconds = p.text.warmUpMilliseconds;
  m.accessibilityReads = p.accessibilityReads;
  m.accessibilityMilliseconds = p.accessibilityMilliseconds;
  m.accessibilityLines = p.accessibilityLines;
  m.accessibilityTruncatedReads = p.accessibilityTruncatedReads;
  m.ocrLinesReplaced = p.ocrLinesReplaced;
  m.textPeakBytes = p.text.peakBytes;
  m.ocrWholeReads = p.text.wholeReads;
  m.ocrPartialReads = p.text.partialReads;
  m.ocrReadArea = p.text.readArea;
  m.previewPeakBytes = p.previewPeakBytes;
  co_return m;
}

asio::awaitable<void> Recorder::finishOpenSegment() {
  return hop(shared_from_this(), &Recorder::doFinishOpenSegment);
}

asio::awaitable<void> Recorder::doFinishOpenSegment() { co_await pipeline_.finishOpenSegment(); }

asio::awaitable<void> Recorder::discardPending(model::DateRange range) {
  return hop(shared_from_this(), &Recorder::doDiscardPending, std::move(range));
}

asio::awaitable<void> Recorder::doDiscardPending(model::DateRange range) {
  const auto from = capture::WallTime(std::chrono::milliseconds(range.lower.toMSecsSinceEpoch()));
  const auto to = capture::WallTime(std::chrono::milliseconds(range.upper.toMSecsSinceEpoch()));
  co_await pipeline_.discard(CaptureRange{from, to});
}

asio::awaitable<std::optional<model::MemoryImage>> Recorder::recentFrame(std::int64_t id) {
  return hop(
      shared_from_this(), [](Recorder& r, std::int64_t i) { return r.pipeline_.recentFrame(i); },
      id);
}

asio::awaitable<std::optional<live::PreviewFrame>> Recorder::latestFrame() {
  return hop(shared_from_this(), [](Recorder& r) { return r.pipeline_.latestFrame(); });
}

// Start, reconfiguration and stop.

asio::awaitable<bool> Recorder::awaitTracker(const char* what,
                                             std::function<asio::awaitable<void>()> op) {
  const runtime::Deadline deadline(*parts_.clock);
  auto run = [op = std::move(op)]() -> asio::awaitable<bool> {
    auto operation = op();
    co_await std::move(operation);
    co_return true;
  };
  // Named before it is awaited: GCC 12 destroys the temporaries of a co_await twice.
  auto waiting = deadline.run(parts_.accessibilityWait, std::move(run));
  const bool done = (co_await std::move(waiting)).value_or(false);
  if (!done) {
    recorderLog.error(
        std::string("The focus tracker did not ") + what + " within " +
        std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(parts_.accessibilityWait).count()) +
        " s (the accessibility thread is held up); the recorder goes on without it");
  }
  co_return done;
}

asio::awaitable<void> Recorder::start() { return hop(shared_from_this(), &Recorder::doStart); }

asio::awaitable<void> Recorder::doStart() {
  if (started_ || stopping_) co_return;
  if (!parts_.preflight()) {
    status_ = Status::needsPermission();
    publishState();
    recorderLog.error(noDisplayText);
    co_return;
  }
  started_ = true;
  co_await pipeline_.warmUp();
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
  if (const auto tracker = parts_.focusTracker) {
    auto started = awaitTracker("start", [tracker] { return tracker->start(); });
    co_await std::move(started);
    if (stopping_) {
      auto stopped = awaitTracker("stop", [tracker] { return tracker->stop(); });
      co_await std::move(stopped);
      co_return;
    }
    const runtime::Deadline deadline(*parts_.clock);
    auto reading =
        deadline.run(parts_.accessibilityWait, [tracker] { return tracker->currentContext(); });
    auto current = co_await std::move(reading);
    if (current) focus_ = std::move(*current);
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
      if (const auto tracker = parts_.focusTracker) {
        auto stopped = awaitTracker("stop", [tracker] { return tracker->stop(); });
        co_await std::move(stopped);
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
  return hop(shared_from_this(), &Recorder::doFocusEvent, std::move(event));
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
  return hop(shared_from_this(), &Recorder::doSystemActivityChanged, active);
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
  return hop(shared_from_this(), &Recorder::doApply, std::move(configuration));
}

asio::awaitable<void> Recorder::doApply(live::RecorderConfiguration c) {
  configuration_ = c;
  excludedBundleIDs_ = c.excludedBundleIDs;
  if (focus_ && isExcluded(focus_->bundleID)) spans_.end(now());
  if (parts_.segmentWriter) {
    auto w = parts_.segmentWriter->apply(c.compression == live::Compression::faster
                                             ? video::Compression::faster
                                             : video::Compression::smaller,
                                         c.segmentDuration);
    co_await std::move(w);
  }
  if (const auto tracker = parts_.focusTracker) {
    const double idle = c.idleThreshold;
    auto updated = awaitTracker("take the idle threshold",
                                [tracker, idle] { return tracker->updateIdleThreshold(idle); });
    co_await std::move(updated);
  }
  if (parts_.capture) {
    std::set<std::string> excluded;
    for (const auto& id : c.excludedBundleIDs) excluded.insert(id.toStdString());
    auto a =
        parts_.capture->apply(capture::CaptureServiceConfiguration(c.captureInterval, excluded));
    co_await std::move(a);
  }
  co_await asio::post(strand(), asio::use_awaitable);
  beginSpan(now());
}

asio::awaitable<void> Recorder::stop() { return hop(shared_from_this(), &Recorder::doStop); }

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
  if (const auto tracker = parts_.focusTracker) {
    auto stopped = awaitTracker("stop", [tracker] { return tracker->stop(); });
    co_await std::move(stopped);
  }
  spans_.end(now());
  // Text still unread by then does not hold up a quit: the frames are stored without it.
  auto finishing = pipeline_.finishOpenSegment(stopTextLimit);
  co_await std::move(finishing);
  publishState();
  sink_.finish();
}

}  // namespace tovi::recording
