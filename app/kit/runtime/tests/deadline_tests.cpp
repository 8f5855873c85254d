#include "runtime_test_util.h"
#include "tovi/runtime/deadline.h"
#include "tovi/runtime/manual_clock.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace tovi::runtime {
namespace {

using namespace std::chrono_literals;

// Work that runs until the test ends it, with a value or a failure.
struct PendingWork {
  std::shared_ptr<OneShot<int>> result = std::make_shared<OneShot<int>>();
  bool started = false;
  bool ended = false;
  std::function<asio::awaitable<int>()> op() {
    return [this]() -> asio::awaitable<int> {
      started = true;
      const int value = co_await OneShot<int>::wait(result);
      ended = true;
      if (value < 0) throw std::runtime_error("work failed");
      co_return value;
    };
  }
};

// A caller of Deadline::run on a single-threaded context with a manual clock.
struct Caller {
  asio::io_context io;
  ManualClock clock;
  Deadline deadline{clock, io.get_executor()};
  int resumed = 0;
  std::optional<int> value;
  std::string error;

  void run(std::function<asio::awaitable<int>()> op, Clock::duration limit = 60s) {
    asio::co_spawn(io, call(std::move(op), limit), asio::detached);
  }
  asio::awaitable<void> call(std::function<asio::awaitable<int>()> op, Clock::duration limit) {
    try {
      value = co_await deadline.run(limit, std::move(op));
    } catch (const std::exception& e) {
      error = e.what();
    }
    ++resumed;
  }
};

TEST(Deadline, WorkWithinTheLimitGivesItsValueAndEndsTheTimer) {
  Caller c;
  c.run([]() -> asio::awaitable<int> { co_return 42; });
  test::drain(c.io);
  EXPECT_EQ(c.resumed, 1);
  EXPECT_EQ(c.value, 42);
  EXPECT_EQ(c.clock.sleeperCount(), 0u);  // the timer ended without the clock moving
}

TEST(Deadline, ReturnsAtItsLimitWhileTheWorkRunsOn) {
  Caller c;
  PendingWork work;
  c.run(work.op());
  test::drain(c.io);
  ASSERT_TRUE(work.started);
  EXPECT_EQ(c.clock.sleeperCount(), 1u);
  c.clock.advance(59s);
  test::drain(c.io);
  EXPECT_EQ(c.resumed, 0);

  c.clock.advance(1s);
  test::drain(c.io);
  EXPECT_EQ(c.resumed, 1);
  EXPECT_EQ(c.value, std::nullopt);
  EXPECT_FALSE(work.ended);  // not cancelled: still running

  work.result->resolve(7);  // its late value goes nowhere
  test::drain(c.io);
  EXPECT_TRUE(work.ended);
  EXPECT_EQ(c.resumed, 1);
  EXPECT_EQ(c.value, std::nullopt);
}

// The caller on a strand of the same pool as the work: work that blocks its thread (a call
// into another thread that does not answer) must not block the caller's strand with it.
TEST(Deadline, WorkBlockingItsThreadDoesNotHoldUpACallerOnTheSamePool) {
  asio::thread_pool pool(2);
  ManualClock clock;
  const Deadline deadline(clock, pool.get_executor());
  std::promise<void> unblock;
  std::shared_future<void> unblocked = unblock.get_future().share();
  auto caller = [&]() -> asio::awaitable<std::optional<int>> {
    auto blocking = [unblocked]() -> asio::awaitable<int> {
      unblocked.wait();
      co_return 1;
    };
    // Named before it is awaited: GCC 12 destroys the temporaries of a co_await twice.
    auto waiting = deadline.run(10s, std::move(blocking));
    co_return co_await std::move(waiting);
  };
  auto result = asio::co_spawn(asio::make_strand(pool), caller(), asio::use_future);
  ASSERT_TRUE(test::eventually([&] { return clock.sleeperCount() == 1; }));
  clock.advance(10s);
  const bool resumed = result.wait_for(test::kGiveUp) == std::future_status::ready;
  unblock.set_value();
  ASSERT_TRUE(resumed);
  EXPECT_EQ(result.get(), std::nullopt);
  pool.join();
}

TEST(Deadline, AFailureReachesTheCallerOnlyWithinTheLimit) {
  {
    Caller c;
    PendingWork work;
    c.run(work.op());
    test::drain(c.io);
    work.result->resolve(-1);
    test::drain(c.io);
    EXPECT_EQ(c.resumed, 1);
    EXPECT_EQ(c.error, "work failed");
  }
  {
    Caller c;
    PendingWork work;
    c.run(work.op());
    test::drain(c.io);
    c.clock.advance(60s);
    test::drain(c.io);
    work.result->resolve(-1);
    test::drain(c.io);
    EXPECT_TRUE(work.ended);
    EXPECT_EQ(c.resumed, 1);
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.value, std::nullopt);
  }
}

TEST(Deadline, ACancelledCallerStillWaitsForTheWorkOrTheLimit) {
  Caller c;
  PendingWork work;
  asio::cancellation_signal cancel;
  asio::co_spawn(c.io, c.call(work.op(), 60s),
                 asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  test::drain(c.io);
  cancel.emit(asio::cancellation_type::terminal);
  test::drain(c.io);
  EXPECT_EQ(c.resumed, 0);
  c.clock.advance(60s);
  test::drain(c.io);
  EXPECT_EQ(c.resumed, 1);
  EXPECT_EQ(c.value, std::nullopt);
  EXPECT_EQ(c.error, "");
}

// wait(): the starter runs at once, on the caller's executor; its completion callback may come in
// time, late, or twice.
TEST(Deadline, WaitYieldsWhetherTheCompletionCameInTime) {
  struct Case {
    const char* name;
    Clock::duration completeAfter;
    int completions;
    bool expected;
  };
  for (const Case& k : {Case{"in time", 19s, 1, true}, Case{"twice", 1s, 2, true},
                        Case{"late", 20s, 1, false}, Case{"late twice", 25s, 2, false}}) {
    SCOPED_TRACE(k.name);
    asio::io_context io;
    ManualClock clock;
    Deadline deadline(clock, io.get_executor());
    std::function<void()> complete;
    bool startedInline = false;
    int resumed = 0;
    bool inTime = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          inTime = co_await deadline.wait(20s, [&](std::function<void()> done) {
            startedInline = resumed == 0 && !complete;
            complete = std::move(done);
          });
          ++resumed;
        },
        asio::detached);
    test::drain(io);
    ASSERT_TRUE(startedInline && complete);
    clock.advance(k.completeAfter);
    test::drain(io);
    for (int i = 0; i < k.completions; ++i) std::thread(complete).join();  // any thread may call it
    test::drain(io);
    clock.advance(1h);
    test::drain(io);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(inTime, k.expected);
    EXPECT_EQ(clock.sleeperCount(), 0u);
  }
}

// The work and the timer end at the same moment on different threads, many times over: each
// caller resumes exactly once, with one of the two outcomes.
TEST(Deadline, WorkAndTimerEndingTogetherResumeTheCallerOnce) {
  asio::thread_pool pool(4);
  ManualClock clock;
  Deadline deadline(clock, pool.get_executor());
  int values = 0;
  int timeouts = 0;
  for (int i = 0; i < 200; ++i) {
    auto work = std::make_shared<OneShot<int>>();
    auto call = asio::co_spawn(
        pool,
        deadline.run(
            1s, [work]() -> asio::awaitable<int> { co_return co_await OneShot<int>::wait(work); }),
        asio::use_future);
    if (!test::eventually([&] { return clock.sleeperCount() == 1; })) return;
    std::thread finisher([work, i] { work->resolve(i); });
    clock.advance(1s);
    finisher.join();
    ASSERT_EQ(call.wait_for(test::kGiveUp), std::future_status::ready);
    const auto got = call.get();  // a second resumption would have broken the future
    if (got) {
      EXPECT_EQ(*got, i);
      ++values;
    } else {
      ++timeouts;
    }
  }
  EXPECT_EQ(values + timeouts, 200);
}

TEST(Deadline, RealClockRacesResumeTheCallerOnce) {
  asio::thread_pool pool(4);
  RealClock clock(pool.get_executor());
  Deadline deadline(clock, pool.get_executor());
  std::atomic<int> workEnded{0};
  std::atomic<int> callersResumed{0};
  constexpr int kCalls = 500;
  std::vector<std::future<void>> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.push_back(asio::co_spawn(
        pool,
        [&, i]() -> asio::awaitable<void> {
          co_await deadline.run(std::chrono::microseconds(i % 50), [&]() -> asio::awaitable<int> {
            ++workEnded;
            co_return 1;
          });
          ++callersResumed;
        },
        asio::use_future));
  }
  for (auto& c : calls) ASSERT_EQ(c.wait_for(test::kGiveUp), std::future_status::ready);
  pool.join();  // every timer and every piece of work is over
  EXPECT_EQ(workEnded.load(), kCalls);
  EXPECT_EQ(callersResumed.load(), kCalls);
}

}  // namespace
}  // namespace tovi::runtime
