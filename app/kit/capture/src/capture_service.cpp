#include "tovi/capture/capture_service.h"

#include "tovi/health/recording_health.h"
#include "tovi/log/log.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace tovi::capture {

namespace {

const log::Category kLog{"CaptureService"};

std::string describe(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
  }
  return "unknown error";
}

// Awaits a platform call that reports its end through a completion.
struct Outcome {
  std::exception_ptr error;
};

template <class Start>
asio::awaitable<void> completion(Start start) {
  auto shot = std::make_shared<runtime::OneShot<Outcome>>();
  start([shot](std::exception_ptr e) { shot->resolve(Outcome{std::move(e)}); });
  const Outcome outcome = co_await runtime::OneShot<Outcome>::wait(std::move(shot));
  if (outcome.error) std::rethrow_exception(outcome.error);
}

const ShareableDisplay* displayIn(const ShareableContent& content,
                                  std::optional<DisplayId> target) {
  if (content.displays.empty()) return nullptr;
  if (target) {
    for (const auto& d : content.displays)
      if (d.displayID == *target) return &d;
  }
  return &content.displays.front();
}

}  // namespace

std::shared_ptr<CaptureService> CaptureService::make(std::shared_ptr<ScreenCapture> screen,
                                                     CaptureServiceConfiguration configuration,
                                                     runtime::Clock& clock,
                                                     asio::thread_pool& pool) {
  return std::make_shared<CaptureService>(std::move(screen), std::move(configuration), clock, pool);
}

CaptureService::CaptureService(std::shared_ptr<ScreenCapture> screen,
                               CaptureServiceConfiguration configuration, runtime::Clock& clock,
                               asio::thread_pool& pool)
    : Actor(pool),
      screen_(std::move(screen)),
      clock_(clock),
      sink_([&] {
        auto [sink, stream] = runtime::makeStream<CapturedFrame>(2);
        frames_.emplace(std::move(stream));
        return std::move(sink);
      }()),
      configuration_(std::move(configuration)),
      excludedBundleIDs_(configuration_.excludedBundleIDs) {}

runtime::Stream<CapturedFrame> CaptureService::takeFrames() {
  auto s = std::move(*frames_);
  return s;
}

std::pair<int, int> CaptureService::captureSize(int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  const int width = std::min(w, 2560);
  int height = int(std::round(double(h) * double(width) / double(w)));  // halves away from zero
  height = std::max(height, 2) & ~1;
  return {width, height};
}

StreamConfiguration CaptureService::makeStreamConfiguration(const ShareableDisplay& display) const {
  StreamConfiguration c;
  int w = display.width, h = display.height;
  if (auto size = screen_->displayPixelSize(display.displayID)) std::tie(w, h) = *size;
  std::tie(c.width, c.height) = captureSize(w, h);
  c.pixelFormat = pixels::kBGRA;
  c.showsCursor = false;
  c.queueDepth = 3;
  // The interval may have been written after the configuration was made: floor it here.
  c.minimumFrameInterval = flooredCaptureInterval(configuration_.captureInterval);
  return c;
}

ContentFilter CaptureService::makeFilter(
    DisplayId display, const std::vector<ShareableApplication>& applications) const {
  ContentFilter f;
  f.displayID = display;
  const auto self = std::int32_t(::getpid());
  for (const auto& app : applications)
    if (app.processID == self || excludedBundleIDs_.count(app.bundleIdentifier))
      f.excludedApplications.push_back(app);
  f.excludedBundleIDs = excludedBundleIDs_;
  return f;
}

asio::awaitable<ShareableContent> CaptureService::queryContent() {
  struct Answer {
    std::optional<ShareableContent> content;
    std::exception_ptr error;
  };
  auto shot = std::make_shared<runtime::OneShot<Answer>>();
  screen_->shareableContent([shot](std::optional<ShareableContent> c, std::exception_ptr e) {
    shot->resolve(Answer{std::move(c), std::move(e)});
  });
  Answer answer = co_await runtime::OneShot<Answer>::wait(std::move(shot));
  if (answer.error) std::rethrow_exception(answer.error);
  if (!answer.content) throw CaptureError::streamFailed("no shareable content");
  co_return std::move(*answer.content);
}

// ---- public operations ----

asio::awaitable<void> CaptureService::setSystemActive(bool active) {
  return hop(shared_from_this(), &CaptureService::doSetSystemActive, active);
}

asio::awaitable<void> CaptureService::doSetSystemActive(bool active) {
  if (active != sleeping_) co_return;  // no change
  if (active)
    handleDidWake();
  else
    co_await handleWillSleep();
}

asio::awaitable<void> CaptureService::start() {
  return hop(shared_from_this(), &CaptureService::doStart);
}

asio::awaitable<void> CaptureService::doStart() {
  if (stopping_) throw CaptureError::stopped();
  installObservers();
  co_await startStream();
}

asio::awaitable<void> CaptureService::apply(CaptureServiceConfiguration configuration) {
  return hop(shared_from_this(), &CaptureService::doApply, std::move(configuration));
}

asio::awaitable<void> CaptureService::doApply(CaptureServiceConfiguration configuration) {
  configuration_ = std::move(configuration);
  excludedBundleIDs_ = configuration_.excludedBundleIDs;
  ++desiredRevision_;
  co_await refreshStream();
}

asio::awaitable<void> CaptureService::updateContentFilter(std::set<std::string> excluding) {
  return hop(shared_from_this(), &CaptureService::doUpdateContentFilter, std::move(excluding));
}

asio::awaitable<void> CaptureService::doUpdateContentFilter(std::set<std::string> excluding) {
  excludedBundleIDs_ = excluding;
  configuration_.excludedBundleIDs = std::move(excluding);
  ++desiredRevision_;
  co_await refreshStream();
}

asio::awaitable<void> CaptureService::stop() {
  return hop(shared_from_this(), &CaptureService::doStop);
}

asio::awaitable<void> CaptureService::doStop() {
  if (stopping_) co_return;
  stopping_ = true;
  if (restartTask_) restartTask_->request_stop();
  restartTask_.reset();
  screenObserver_.reset();
  if (displayTask_) displayTask_->request_stop();
  displayTask_.reset();
  co_await stopStream();
  sink_.finish();
}

asio::awaitable<CaptureServiceState> CaptureService::state() {
  return hop(shared_from_this(), [](const CaptureService& self) {
    CaptureServiceState s;
    s.running = self.stream_ != nullptr;
    s.stopping = self.stopping_;
    s.sleeping = self.sleeping_;
    s.restartPending = self.restartTask_ != nullptr;
    s.restartAttempts = self.restartAttempts_;
    s.displayID = self.displayID_;
    s.preferredDisplayID = self.preferredDisplayID_;
    s.desiredRevision = self.desiredRevision_;
    s.appliedRevision = self.appliedRevision_;
    s.captureGeneration = self.captureGeneration_;
    return s;
  });
}

// ---- the stream ----

asio::awaitable<void> CaptureService::startStream() {
  if (!screen_->preflightAccess()) throw CaptureError::permissionDenied();
  ShareableContent content = co_await queryContent();
  if (stopping_) throw CaptureError::stopped();
  if (sleeping_) co_return;

  std::optional<DisplayId> target;
  if (auto active = screen_->activeDisplay()) {
    preferredDisplayID_ = active;
    target = active;
  } else {
    target = preferredDisplayID_ ? preferredDisplayID_
                                 : std::optional<DisplayId>(screen_->displayUnderPointer());
  }
  const ShareableDisplay* found = displayIn(content, target);
  if (!found) throw CaptureError::noDisplay();
  const ShareableDisplay display = *found;
  ContentFilter filter = makeFilter(display.displayID, content.applications);
  StreamConfiguration configuration = makeStreamConfiguration(display);

  const std::uint64_t revision = desiredRevision_;
  const std::uint64_t generation = ++captureGeneration_;
  const std::uint64_t id = ++nextStreamID_;
  // The identity is the current one from here on, so a stream that dies while it starts is
  // noticed and restarted rather than left dead.
  streamID_ = id;

  std::weak_ptr<CaptureService> weak = weak_from_this();
  auto strand = this->strand();
  auto output = std::make_shared<CaptureOutput>(
      display.displayID, generation,
      [weak, strand](CapturedFrame frame, std::uint64_t gen) {
        if (weak.expired()) return;
        asio::post(strand, [weak, frame = std::move(frame), gen]() mutable {
          if (auto self = weak.lock()) self->acceptFrame(std::move(frame), gen);
        });
      },
      [weak, strand, id](std::exception_ptr error) {
        if (weak.expired()) return;
        asio::co_spawn(
            strand,
            [weak, id, error]() -> asio::awaitable<void> {
              if (auto self = weak.lock()) co_await self->handleStreamStopped(error, id);
            },
            asio::detached);
      });

  std::unique_ptr<ScreenStream> stream;
  std::exception_ptr failure;
  try {
    stream = screen_->makeStream(filter, configuration, output);
    co_await completion([&](Completion done) { stream->startCapture(std::move(done)); });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    output->detach();
    if (streamID_ == id) streamID_.reset();
    std::rethrow_exception(failure);
  }

  auto abandon = [&]() -> asio::awaitable<void> {
    output->detach();
    if (streamID_ == id) streamID_.reset();
    try {
      co_await completion([&](Completion done) { stream->stopCapture(std::move(done)); });
    } catch (...) {
      kLog.error("Stopping an abandoned capture stream failed: " +
                 describe(std::current_exception()));
    }
  };
  if (stopping_) {
    co_await abandon();
    throw CaptureError::stopped();
  }
  if (sleeping_) {
    co_await abandon();
    co_return;
  }
  if (streamID_ != id) {
    // It stopped while starting: its stop notice already scheduled the restart.
    co_await abandon();
    co_return;
  }

  stream_ = std::move(stream);
  output_ = output;
  displayID_ = display.displayID;
  appliedRevision_ = revision;
  restartAttempts_ = 0;
  startDisplayFollowing();
  if (desiredRevision_ != revision) co_await refreshStream();
  kLog.notice("Capture started on display " + std::to_string(display.displayID) + " at " +
              std::to_string(configuration.width) + "x" + std::to_string(configuration.height));
}

void CaptureService::acceptFrame(CapturedFrame frame, std::uint64_t generation) {
  if (stopping_ || sleeping_ || updating_ || generation != captureGeneration_) return;
  sink_.push(std::move(frame));
}

asio::awaitable<void> CaptureService::handleStreamStopped(std::exception_ptr error,
                                                          std::uint64_t streamID) {
  // Only notices of other streams are ignored: one that dies while it starts or restarts is
  // the current one and must come back.
  if (!streamID_ || *streamID_ != streamID || stopping_ || sleeping_) co_return;
  kLog.error("Screen capture stopped: " + describe(error));
  health::RecordingHealth::shared().report(health::Problem::captureFailed,
                                           "Screen capture stopped: " + describe(error));
  co_await stopStream();
  scheduleRestart(false);
}

asio::awaitable<void> CaptureService::stopStream() {
  auto stream = std::move(stream_);
  auto output = std::move(output_);
  stream_.reset();
  output_.reset();
  streamID_.reset();
  if (output) output->detach();
  if (stream) {
    try {
      co_await completion([&](Completion done) { stream->stopCapture(std::move(done)); });
    } catch (...) {
      kLog.error("Stopping the capture stream failed: " + describe(std::current_exception()));
    }
  }
}

// ---- restarts ----

void CaptureService::scheduleRestart(bool resetBackoff) {
  if (stopping_ || sleeping_ || restartTask_) return;
  if (resetBackoff) restartAttempts_ = 0;
  ++restartAttempts_;
  const std::int64_t seconds =
      restartAttempts_ >= 6 ? 30
                            : std::min<std::int64_t>(std::int64_t(1) << (restartAttempts_ - 1), 30);
  auto task = std::make_shared<std::stop_source>();
  restartTask_ = task;
  asio::co_spawn(
      strand(),
      [weak = weak_from_this(), task, &clock = clock_, seconds]() -> asio::awaitable<void> {
        co_await clock.sleepFor(std::chrono::seconds(seconds), task->get_token());
        if (task->stop_requested()) co_return;
        auto self = weak.lock();
        if (!self || self->restartTask_ != task) co_return;
        co_await self->runRestart();
      },
      asio::detached);
}

asio::awaitable<void> CaptureService::runRestart() {
  restartTask_.reset();
  if (stopping_ || sleeping_) co_return;
  restarting_ = true;
  co_await stopStream();
  std::exception_ptr failure;
  try {
    co_await startStream();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    kLog.error("Capture restart failed: " + describe(failure));
    scheduleRestart(false);
  } else {
    health::RecordingHealth::shared().resolve(health::Problem::captureFailed);
  }
  restarting_ = false;
}

asio::awaitable<void> CaptureService::handleWillSleep() {
  if (stopping_) co_return;
  sleeping_ = true;
  if (restartTask_) restartTask_->request_stop();
  restartTask_.reset();
  co_await stopStream();
  kLog.notice("Capture paused for sleep or lock");
}

void CaptureService::handleDidWake() {
  if (stopping_) return;
  sleeping_ = false;
  scheduleRestart(true);
  kLog.notice("Capture resuming after wake");
}

// ---- in-place updates ----

void CaptureService::finishUpdate() {
  updating_ = false;
  auto waiters = std::move(updateWaiters_);
  updateWaiters_.clear();
  for (auto& w : waiters) w->resolve(true);
}

asio::awaitable<void> CaptureService::refreshStream() {
  if (updating_) {
    auto turn = std::make_shared<runtime::OneShot<bool>>();
    updateWaiters_.push_back(turn);
    co_await runtime::OneShot<bool>::wait(std::move(turn));
    if (stream_ && !stopping_ && !sleeping_ && appliedRevision_ != desiredRevision_)
      co_await refreshStream();
    co_return;
  }
  updating_ = true;
  std::uint64_t revision = desiredRevision_;
  ScreenStream* expected = stream_.get();
  bool failedInPlace = false;
  while (expected && !stopping_ && !sleeping_) {
    ShareableContent content;
    std::exception_ptr failure;
    try {
      content = co_await queryContent();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      kLog.error("Updating capture failed: " + describe(failure));
      break;
    }
    if (stream_.get() != expected || stopping_ || sleeping_) break;
    const ShareableDisplay* found =
        displayIn(content, preferredDisplayID_ ? preferredDisplayID_ : displayID_);
    if (!found) break;
    const ShareableDisplay display = *found;
    output_->detach();
    try {
      co_await completion([&](Completion done) {
        expected->updateContentFilter(makeFilter(display.displayID, content.applications),
                                      std::move(done));
      });
      if (stream_.get() == expected) {
        co_await completion([&](Completion done) {
          expected->updateConfiguration(makeStreamConfiguration(display), std::move(done));
        });
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      kLog.error("Updating capture failed: " + describe(failure));
      failedInPlace = stream_.get() == expected;
      break;
    }
    if (stream_.get() != expected || stopping_ || sleeping_) break;
    ++captureGeneration_;
    displayID_ = display.displayID;
    appliedRevision_ = revision;
    output_->attach(display.displayID, captureGeneration_);
    if (desiredRevision_ == revision || stopping_) break;
    revision = desiredRevision_;
    expected = stream_.get();
  }
  if (failedInPlace && !stopping_ && !sleeping_) {
    // A detached output delivers nothing: without a new stream the capture would stay dark.
    co_await stopStream();
    scheduleRestart(false);
  }
  finishUpdate();
}

// ---- following the active display ----

void CaptureService::startDisplayFollowing() {
  if (displayTask_) return;
  auto task = std::make_shared<std::stop_source>();
  displayTask_ = task;
  asio::co_spawn(
      strand(),
      [weak = weak_from_this(), task, &clock = clock_]() -> asio::awaitable<void> {
        for (;;) {
          co_await clock.sleepFor(std::chrono::seconds(1), task->get_token());
          if (task->stop_requested()) co_return;
          auto self = weak.lock();
          if (!self) co_return;  // the service is gone: nothing left to follow
          co_await self->followDisplayPass();
        }
      },
      asio::detached);
}

asio::awaitable<void> CaptureService::followDisplayPass() {
  if (stopping_ || sleeping_) co_return;
  const auto count = screen_->activeDisplayCount();
  if (!count || *count > 1) {
    if (auto id = screen_->activeDisplay();
        id && (!preferredDisplayID_ || *id != *preferredDisplayID_)) {
      preferredDisplayID_ = id;
      ++desiredRevision_;
    }
  }
  // A revision left unapplied by a failed update is retried on one display as on several.
  if (desiredRevision_ != appliedRevision_) co_await refreshStream();
}

void CaptureService::installObservers() {
  if (observersInstalled_) return;
  observersInstalled_ = true;
  screenObserver_ = screen_->observeScreenParameters([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    asio::co_spawn(
        self->strand(),
        [weak]() -> asio::awaitable<void> {
          if (auto self = weak.lock()) co_await self->screenParametersChanged();
        },
        asio::detached);
  });
}

asio::awaitable<void> CaptureService::screenParametersChanged() {
  if (stopping_ || sleeping_) co_return;
  if (auto id = screen_->activeDisplay()) preferredDisplayID_ = id;
  ++desiredRevision_;
  co_await refreshStream();
}

}  // namespace tovi::capture
