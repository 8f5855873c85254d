/*
 * Tests the clocks. ContinuousClock must read the boot-time clock, and RealClock sleeps on a pool
 * and can be stopped from another thread. Pending sleepers must be destroyed along with their
 * clock or pool. ManualClock wakes sleepers only when advance() moves time past their deadlines.
 * sleepFor yields true when the time is reached and false when its stop token fires.
 */
#include "runtime_test_util.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/manual_clock.h"

#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace tovi::runtime {
namespace {

using namespace std::chrono_literals;

TEST(ContinuousClock, ReadsTheBootTimeClock) {
  auto boot = [] {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  };
  const auto before = boot();
  // Reading it between two boot-time reads pins it to that clock's epoch.
  const auto now = ContinuousClock::now().time_since_epoch();
  const auto after = boot();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST(RealClock, SleepsAndStopsFromAnotherThread) {
  asio::thread_pool pool(2);
  RealClock clock(pool.get_executor());
  EXPECT_TRUE(test::runOn(pool.get_executor(), clock.sleepFor(1ms)));
  // A deadline already in the past still counts as reached.
  EXPECT_TRUE(test::runOn(pool.get_executor(), clock.sleepUntil(clock.now() - 1s)));

  std::stop_source stop;
  auto sleeping = asio::co_spawn(pool, clock.sleepFor(1h, stop.get_token()), asio::use_future);
  // Gives the one-hour sleep a moment to start before it is stopped.
  std::this_thread::sleep_for(1ms);
  stop.request_stop();
  ASSERT_EQ(sleeping.wait_for(test::kGiveUp), std::future_status::ready);
  EXPECT_FALSE(sleeping.get());
  pool.join();  // a stopped sleep leaves no timer behind to wait for
}

// Sleepers still pending when their clock or pool goes are destroyed, not leaked (LeakSanitizer
// watches this one).
TEST(Clocks, PendingSleepersGoWithTheirClock) {
  {
    asio::thread_pool pool(1);
    RealClock clock(pool.get_executor());
    asio::co_spawn(pool, clock.sleepFor(1h), asio::detached);
    // The one-hour sleep is still pending when the pool stops and then goes out of scope with the
    // clock.
    pool.stop();
  }
  asio::io_context io;
  {
    ManualClock clock;
    asio::co_spawn(io, clock.sleepFor(1h), asio::detached);
    test::drain(io);
    EXPECT_EQ(clock.sleeperCount(), 1u);
  }
  // io outlives the clock, so it is drained once more after the clock has gone.
  test::drain(io);
}

struct Sleepers {
  ManualClock clock;
  std::vector<std::string> woke;
  // A default stop token never fires.
  void spawn(asio::io_context& io, std::string name, Clock::duration d, std::stop_token stop = {}) {
    asio::co_spawn(
        io,
        [this, name, d, stop]() -> asio::awaitable<void> {
          const bool reached = co_await clock.sleepFor(d, stop);
          woke.push_back(name + (reached ? "" : " stopped"));
        },
        asio::detached);
  }
};

TEST(ManualClock, WakesSleepersOnlyWhenTheirTimeComesEarliestFirst) {
  asio::io_context io;
  Sleepers s;
  std::stop_source stop;
  s.spawn(io, "30s", 30s);
  s.spawn(io, "10s", 10s);
  s.spawn(io, "20s", 20s);
  s.spawn(io, "20s again", 20s);
  s.spawn(io, "0s", 0s);
  s.spawn(io, "5s", 5s, stop.get_token());
  test::drain(io);
  // Only the zero-length sleep completes without the clock moving.
  EXPECT_EQ(s.woke, std::vector<std::string>{"0s"});
  EXPECT_EQ(s.clock.sleeperCount(), 5u);

  stop.request_stop();
  test::drain(io);
  // Stopping removes the 5s sleeper, which wakes as "5s stopped", so the count drops from 5 to 4.
  EXPECT_EQ(s.clock.sleeperCount(), 4u);

  const auto start = s.clock.now();
  s.clock.advance(9s);
  test::drain(io);
  // At 9s only "0s" and "5s stopped" have woken; the 10s sleeper still waits.
  EXPECT_EQ(s.woke.size(), 2u);
  s.clock.advance(11s);
  test::drain(io);
  // 9s + 11s = 20s wakes 10s, 20s and "20s again", in deadline order, with the tie in spawn order.
  EXPECT_EQ(s.woke, (std::vector<std::string>{"0s", "5s stopped", "10s", "20s", "20s again"}));
  EXPECT_EQ(s.clock.now() - start, 20s);
  s.clock.advance(1h);
  test::drain(io);
  EXPECT_EQ(s.woke.back(), "30s");
  EXPECT_EQ(s.clock.sleeperCount(), 0u);
}

// An hourly loop, as a service would write it, run through three hours at once.
TEST(ManualClock, RunsAnHourlyScheduleWithoutWaiting) {
  asio::io_context io;
  ManualClock clock;
  int passes = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        while (co_await clock.sleepFor(1h)) ++passes;
      },
      asio::detached);
  // Each hour, 59 minutes gives no pass, and the final minute completes the sleep, after which the
  // loop sleeps again as the single sleeper.
  for (int hour = 1; hour <= 3; ++hour) {
    test::drain(io);
    ASSERT_EQ(clock.sleeperCount(), 1u);
    clock.advance(59min);
    test::drain(io);
    EXPECT_EQ(passes, hour - 1);
    clock.advance(1min);
    test::drain(io);
    EXPECT_EQ(passes, hour);
  }
}

}  // namespace
}  // namespace tovi::runtime
