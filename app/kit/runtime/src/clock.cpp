#include "tovi/runtime/clock.h"

#include "tovi/runtime/one_shot.h"
#include "tovi/runtime/pool.h"

#include <asio/basic_waitable_timer.hpp>
#include <asio/wait_traits.hpp>

#include <algorithm>
#include <ctime>
#include <memory>
#include <system_error>

namespace tovi::runtime {

ContinuousClock::time_point ContinuousClock::now() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return time_point(duration(std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec));
}

Clock::time_point Clock::after(time_point from, duration d) noexcept {
  if (d <= duration::zero()) return from;
  if (from > time_point::max() - d) return time_point::max();
  return from + d;
}

namespace {

// Asio's reactor sleeps on CLOCK_MONOTONIC, which stops while the system is suspended. Waking
// at least once a second and comparing against the continuous clock keeps a timer from firing
// late by the time the machine slept.
struct CheckEverySecond {
  static ContinuousClock::duration to_wait_duration(const ContinuousClock::duration& d) {
    return std::min<ContinuousClock::duration>(d, std::chrono::seconds(1));
  }
  static ContinuousClock::duration to_wait_duration(const ContinuousClock::time_point& t) {
    return to_wait_duration(t - ContinuousClock::now());
  }
};

using ContinuousTimer =
    asio::basic_waitable_timer<ContinuousClock, CheckEverySecond, asio::any_io_executor>;

}  // namespace

RealClock::RealClock(asio::any_io_executor timers) : timers_(std::move(timers)) {}

asio::awaitable<bool> RealClock::sleepUntil(time_point when, std::stop_token stop) {
  if (stop.stop_requested()) co_return false;
  if (when <= now()) co_return true;
  auto outcome = std::make_shared<OneShot<bool>>();
  auto timer = std::make_shared<ContinuousTimer>(timers_, when);
  timer->async_wait([outcome, timer](std::error_code ec) { outcome->resolve(!ec); });
  // Runs at most once, after async_wait was started; the cancel only frees the timer early.
  std::stop_callback onStop(
      stop, [weakOutcome = std::weak_ptr(outcome), weakTimer = std::weak_ptr(timer)] {
        auto outcome = weakOutcome.lock();
        auto timer = weakTimer.lock();
        if (outcome && timer && outcome->resolve(false)) timer->cancel();
      });
  timer.reset();  // the pending wait owns it now
  co_return co_await OneShot<bool>::wait(std::move(outcome));
}

Clock& processClock() {
  static RealClock clock(processPool().get_executor());
  return clock;
}

}  // namespace tovi::runtime
