#pragma once
// Waiting for work that may hang, for at most a given time.
#include "tovi/runtime/clock.h"
#include "tovi/runtime/one_shot.h"
#include "tovi/runtime/pool.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace tovi::runtime {

namespace detail {

template <class T>
struct DeadlineOutcome {  // empty: the limit passed first
  std::exception_ptr error;
  std::optional<T> value;
};

}  // namespace detail

// Races work against a timer on a clock: whichever ends first decides what the caller gets and
// the other's outcome is dropped. The work is never cancelled; after a timeout it runs on to its
// end in the background and only the caller stops waiting. The caller resumes exactly once, on
// its own executor, even when the work and the timer end at the same moment on different
// threads; cancelling the caller does not cut the wait short. A timeout is no error.
class Deadline {
 public:
  // The timer and the work run on `executor`, never on the caller's strand, so work that blocks
  // its thread cannot hold up the caller. The clock must outlive every call.
  explicit Deadline(Clock& clock = processClock(),
                    asio::any_io_executor executor = processPool().get_executor())
      : clock_(&clock), executor_(std::move(executor)) {}

  // Starts `op()` (a callable returning asio::awaitable<T>) and yields its value when it returns
  // within `limit`, nothing when the limit passes first. When `op` fails within the limit, the
  // same exception is thrown here; a failure after the limit goes nowhere.
  template <class Op>
  auto run(Clock::duration limit, Op op) const
      -> asio::awaitable<std::optional<typename std::invoke_result_t<Op&>::value_type>> {
    using Outcome = detail::DeadlineOutcome<typename std::invoke_result_t<Op&>::value_type>;
    auto outcome = std::make_shared<OneShot<Outcome>>();
    std::stop_source timerStop;
    armTimer(limit, outcome, timerStop.get_token());
    asio::co_spawn(
        executor_,
        [op = std::move(op), outcome, timerStop]() mutable -> asio::awaitable<void> {
          // A spawn from a thread of the same pool starts inline, on the caller's thread and
          // inside its strand: queue first, so that work blocking its thread blocks another.
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
          Outcome result;
          try {
            result.value.emplace(co_await op());
          } catch (...) {
            result.error = std::current_exception();
          }
          timerStop.request_stop();
          outcome->resolve(std::move(result));
        },
        asio::detached);
    Outcome result = co_await OneShot<Outcome>::wait(std::move(outcome));
    if (result.error) std::rethrow_exception(result.error);
    co_return std::move(result.value);
  }

  // Calls `start` once, right away on the caller's executor, with a completion callback
  // (`void()`, callable from any thread; calls after the first do nothing) that the started
  // operation calls when it has ended. Yields true when that came within `limit`, false when
  // the limit passed first.
  template <class Start>
  asio::awaitable<bool> wait(Clock::duration limit, Start start) const {
    auto outcome = std::make_shared<OneShot<bool>>();
    std::stop_source timerStop;
    armTimer(limit, outcome, timerStop.get_token());
    auto done = [outcome, timerStop] {
      timerStop.request_stop();
      outcome->resolve(true);
    };
    try {
      start(std::move(done));
    } catch (...) {
      timerStop.request_stop();
      throw;
    }
    co_return co_await OneShot<bool>::wait(std::move(outcome));
  }

 private:
  // Resolves `outcome` with an empty result when `limit` passes before `stop` is requested.
  template <class R>
  void armTimer(Clock::duration limit, std::shared_ptr<OneShot<R>> outcome,
                std::stop_token stop) const {
    asio::co_spawn(
        executor_,
        [clock = clock_, when = Clock::after(clock_->now(), limit), outcome = std::move(outcome),
         stop = std::move(stop)]() -> asio::awaitable<void> {
          if (co_await clock->sleepUntil(when, stop) && !stop.stop_requested())
            outcome->resolve(R{});
        },
        asio::detached);
  }

  Clock* clock_;
  asio::any_io_executor executor_;
};

}  // namespace tovi::runtime
