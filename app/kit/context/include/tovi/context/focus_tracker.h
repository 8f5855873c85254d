#pragma once
// Follows what the user works in, and whether the user is there at all.
#include "tovi/context/focus.h"
#include "tovi/runtime/actor.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/stream.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

namespace tovi::context {

// Streams a `FocusChanged` whenever the application, window title or page address in front
// changes: a switch to another process is read at once; title and accessibility changes, and
// re-activations of the same process, are read 40 ms after the first of them, later ones
// folding into that read. Every 5 s it asks how long ago the last input was: `FocusIdle` once
// that reaches the idle threshold, `FocusResumed` when input comes back. Events wait on a stream
// that keeps the newest 32; stop() finishes it for good.
class FocusTracker : public runtime::Actor, public std::enable_shared_from_this<FocusTracker> {
 public:
  static constexpr std::chrono::milliseconds kRefreshDelay{40};
  static constexpr std::chrono::seconds kIdlePollInterval{5};

  static std::shared_ptr<FocusTracker> make(std::shared_ptr<FocusSource> source,
                                            double idleThresholdSeconds,
                                            runtime::Clock& clock = runtime::processClock());
  ~FocusTracker();

  asio::awaitable<void> start();
  asio::awaitable<void> stop();
  // The last context read; nothing before the first read.
  asio::awaitable<std::optional<FocusContext>> currentContext();
  // At least 1 second; polls idleness at once.
  asio::awaitable<void> updateIdleThreshold(double seconds);

  // The one consumer's end of the events.
  runtime::Stream<FocusEvent>& events() { return events_; }

  // True while the keyboard focus is in a password field.
  static bool isSecureInputActive();

 private:
  FocusTracker(std::shared_ptr<FocusSource> source, double idleThresholdSeconds,
               runtime::Clock& clock);

  asio::awaitable<void> doStart();
  asio::awaitable<void> doStop();
  static asio::awaitable<std::optional<FocusContext>> doCurrentContext(
      std::shared_ptr<FocusTracker> self);
  static asio::awaitable<void> doUpdateIdleThreshold(std::shared_ptr<FocusTracker> self,
                                                     double seconds);
  void activation();
  void frontmostChanged(const FrontmostApp& app);
  void scheduleRefresh();
  void performRefresh();
  FocusContext readContext(const FrontmostApp& app);
  void pollIdle();
  void send(FocusEvent event);

  std::shared_ptr<FocusSource> source_;
  runtime::Clock* clock_;
  runtime::StreamSink<FocusEvent> sink_;
  runtime::Stream<FocusEvent> events_;
  double idleThresholdSeconds_;
  bool running_ = false;
  bool refreshScheduled_ = false;
  std::stop_source refreshStop_;
  std::stop_source idleStop_;
  std::optional<FrontmostApp> frontmost_;
  std::optional<FocusContext> current_;
  std::optional<FocusContext> lastEmitted_;
  bool isIdle_ = false;
  bool loggedIdleReading_ = false;
};

}  // namespace tovi::context
