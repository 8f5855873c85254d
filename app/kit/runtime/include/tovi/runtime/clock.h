#pragma once
// Time that keeps counting while the machine sleeps, and the injectable clock services wait on.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace tovi::runtime {

// A std::chrono clock over CLOCK_BOOTTIME: monotonic, and unlike steady_clock it advances while
// the system is suspended, so a wait of an hour ends an hour of real time later.
struct ContinuousClock {
  using rep = std::int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ContinuousClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

// The clock every long timer and delay takes, so tests can replace it with a ManualClock and
// run an hour-long schedule in milliseconds.
class Clock {
 public:
  using duration = ContinuousClock::duration;
  using time_point = ContinuousClock::time_point;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;

  // Waits until the clock reaches `when` (returns at once when it already has) and yields true;
  // yields false as soon as `stop` is requested first, from any thread. Resumes on the
  // caller's executor.
  virtual asio::awaitable<bool> sleepUntil(time_point when, std::stop_token stop = {}) = 0;

  asio::awaitable<bool> sleepFor(duration d, std::stop_token stop = {}) {
    return sleepUntil(after(now(), d), std::move(stop));
  }

  // `from + d`, held at the largest time point instead of overflowing.
  static time_point after(time_point from, duration d) noexcept;
};

// The clock of the running system: ContinuousClock and Asio timers on `timers` (the waiting
// coroutine itself resumes on its own executor). A pending wait re-checks the clock at least once
// a second, so time spent suspended counts without drift.
class RealClock final : public Clock {
 public:
  explicit RealClock(asio::any_io_executor timers);
  time_point now() const override { return ContinuousClock::now(); }
  asio::awaitable<bool> sleepUntil(time_point when, std::stop_token stop = {}) override;

 private:
  asio::any_io_executor timers_;
};

// The real clock of the process, with its timers on processPool().
Clock& processClock();

}  // namespace tovi::runtime
