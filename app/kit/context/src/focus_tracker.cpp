#include "tovi/context/focus_tracker.h"

#include "tovi/atspi/secure_input.h"
#include "tovi/capture/captured_frame.h"
#include "tovi/log/log.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>

#include <QSet>

#include <algorithm>

namespace tovi::context {

namespace {

const log::Category kLog{"FocusTracker"};

void forwardSecureInput(bool active) { capture::SecureInput::shared().setActive(active); }

}  // namespace

bool isBrowser(const QString& appId) {
  return tovi::frontmost::browserBundleIDs().count(appId) > 0;
}

std::shared_ptr<FocusTracker> FocusTracker::make(std::shared_ptr<FocusSource> source,
                                                 double idleThresholdSeconds,
                                                 runtime::Clock& clock) {
  return std::shared_ptr<FocusTracker>(
      new FocusTracker(std::move(source), idleThresholdSeconds, clock));
}

namespace {
std::pair<runtime::StreamSink<FocusEvent>, runtime::Stream<FocusEvent>> newEvents() {
  return runtime::makeStream<FocusEvent>(32);
}
}  // namespace

FocusTracker::FocusTracker(std::shared_ptr<FocusSource> source, double idleThresholdSeconds,
                           runtime::Clock& clock)
    : source_(std::move(source)),
      clock_(&clock),
      sink_(newEvents().first),
      events_(newEvents().second),
      idleThresholdSeconds_(std::max(idleThresholdSeconds, 1.0)) {
  auto [sink, stream] = newEvents();
  sink_ = std::move(sink);
  events_ = std::move(stream);
  atspi::setSecureInputObserver(&forwardSecureInput);
}

FocusTracker::~FocusTracker() {
  refreshStop_.request_stop();
  idleStop_.request_stop();
  source_->stop();
  sink_.finish();
}

bool FocusTracker::isSecureInputActive() {
  return capture::SecureInput::shared().isActive() || atspi::isSecureInputActive();
}

asio::awaitable<void> FocusTracker::start() { return onStrand(doStart()); }
asio::awaitable<void> FocusTracker::stop() { return onStrand(doStop()); }

asio::awaitable<std::optional<FocusContext>> FocusTracker::currentContext() {
  return onStrand(doCurrentContext(shared_from_this()));
}

asio::awaitable<void> FocusTracker::updateIdleThreshold(double seconds) {
  return onStrand(doUpdateIdleThreshold(shared_from_this(), seconds));
}

asio::awaitable<std::optional<FocusContext>> FocusTracker::doCurrentContext(
    std::shared_ptr<FocusTracker> self) {
  co_return self->current_;
}

asio::awaitable<void> FocusTracker::doUpdateIdleThreshold(std::shared_ptr<FocusTracker> self,
                                                          double seconds) {
  self->idleThresholdSeconds_ = std::max(seconds, 1.0);
  self->pollIdle();
  co_return;
}

asio::awaitable<void> FocusTracker::doStart() {
  if (running_) co_return;
  running_ = true;
  std::weak_ptr<FocusTracker> weak = weak_from_this();
  auto strand = this->strand();
  source_->start(
      [weak, strand] {
        asio::post(strand, [weak] {
          if (auto self = weak.lock()) self->activation();
        });
      },
      [weak, strand] {
        asio::post(strand, [weak] {
          if (auto self = weak.lock()) self->scheduleRefresh();
        });
      });
  activation();
  // Idle polling: at once, then every 5 s from the end of the previous poll.
  idleStop_ = std::stop_source();
  auto poll = [weak, clock = clock_, stop = idleStop_.get_token()]() -> asio::awaitable<void> {
    if (auto self = weak.lock())
      self->pollIdle();
    else
      co_return;
    while (co_await clock->sleepFor(kIdlePollInterval, stop)) {
      auto self = weak.lock();
      if (!self || stop.stop_requested()) co_return;
      self->pollIdle();
    }
  };
  asio::co_spawn(strand, std::move(poll), asio::detached);
}

asio::awaitable<void> FocusTracker::doStop() {
  running_ = false;
  idleStop_.request_stop();
  refreshStop_.request_stop();
  refreshScheduled_ = false;
  source_->stop();
  sink_.finish();
  co_return;
}

void FocusTracker::activation() {
  if (!running_) return;
  auto app = source_->frontmost();
  source_->activated(app ? app->processID : 0);
  if (app) frontmostChanged(*app);
}

void FocusTracker::frontmostChanged(const FrontmostApp& app) {
  if (!running_) return;
  const std::optional<FrontmostApp> previous = std::exchange(frontmost_, app);
  if (previous && previous->processID == app.processID) {
    scheduleRefresh();
    return;
  }
  source_->watch(app.processID);
  performRefresh();
}

void FocusTracker::scheduleRefresh() {
  if (!running_ || refreshScheduled_) return;
  refreshScheduled_ = true;
  refreshStop_ = std::stop_source();
  std::weak_ptr<FocusTracker> weak = weak_from_this();
  auto refresh = [weak, clock = clock_,
                  stop = refreshStop_.get_token()]() -> asio::awaitable<void> {
    if (!co_await clock->sleepFor(kRefreshDelay, stop) || stop.stop_requested()) co_return;
    if (auto self = weak.lock()) self->performRefresh();
  };
  asio::co_spawn(strand(), std::move(refresh), asio::detached);
}

void FocusTracker::performRefresh() {
  if (!running_) return;
  refreshScheduled_ = false;
  if (!frontmost_) return;
  FocusContext context = readContext(*frontmost_);
  current_ = context;
  if (lastEmitted_ && context.hasSameIdentity(*lastEmitted_)) return;
  lastEmitted_ = context;
  send(FocusChanged{std::move(context)});
}

FocusContext FocusTracker::readContext(const FrontmostApp& app) {
  FocusContext context;
  context.at = QDateTime::currentDateTimeUtc();
  context.bundleID = app.bundleID;
  context.appName = app.appName;
  context.processID = app.processID;
  context.windowTitle = app.windowTitle;
  // The title as it is now.
  if (auto now = source_->frontmost(); now && now->processID == app.processID) {
    context.windowTitle = now->windowTitle;
    frontmost_ = *now;
  }
  if (isBrowser(app.bundleID)) context.url = source_->pageAddress(app.processID);
  return context;
}

void FocusTracker::pollIdle() {
  if (!running_) return;
  const auto idle = source_->idleTime();
  if (!idle) return;
  const double seconds = std::chrono::duration<double>(*idle).count();
  if (!loggedIdleReading_) {
    loggedIdleReading_ = true;
    kLog.notice("Idle at start: " + std::to_string(seconds) + " s since any input");
  }
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (seconds >= idleThresholdSeconds_) {
    if (isIdle_) return;
    isIdle_ = true;
    send(FocusIdle{now.addMSecs(-static_cast<qint64>(idle->count()))});
  } else {
    if (!isIdle_) return;
    isIdle_ = false;
    send(FocusResumed{now});
  }
}

void FocusTracker::send(FocusEvent event) { sink_.push(std::move(event)); }

}  // namespace tovi::context
