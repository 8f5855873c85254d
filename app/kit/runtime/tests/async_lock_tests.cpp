#include "runtime_test_util.h"
#include "tovi/runtime/async_lock.h"

#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <map>
#include <string>
#include <vector>

namespace tovi::runtime {
namespace {

struct Takers {
  AsyncLock lock;
  std::vector<std::string> order;
  std::map<std::string, AsyncLock::Guard> guards;

  // Takes the lock and keeps it until the test releases guards[name].
  void spawn(asio::io_context& io, std::string name) {
    asio::co_spawn(
        io,
        [this, name]() -> asio::awaitable<void> {
          auto guard = co_await lock.lock();
          order.push_back(name);
          guards[name] = std::move(guard);
        },
        asio::detached);
  }
  void release(const std::string& name) { guards.at(name).unlock(); }
};

TEST(AsyncLock, WaitersGetTheLockFirstInFirstOutWithHandOver) {
  asio::io_context io;
  Takers t;
  t.spawn(io, "holder");
  test::drain(io);
  ASSERT_EQ(t.order, std::vector<std::string>{"holder"});

  for (const char* name : {"a", "b", "c"}) t.spawn(io, name);
  test::drain(io);
  EXPECT_EQ(t.order.size(), 1u);
  EXPECT_EQ(t.lock.waiterCount(), 3u);

  // Released, the lock belongs to "a" at once, before "a" even runs: a newcomer queues behind.
  t.release("holder");
  EXPECT_TRUE(t.lock.isLocked());
  EXPECT_EQ(t.lock.waiterCount(), 2u);
  t.spawn(io, "late");
  test::drain(io);
  EXPECT_EQ(t.order, (std::vector<std::string>{"holder", "a"}));

  for (const char* name : {"a", "b", "c"}) {
    t.release(name);
    test::drain(io);
  }
  EXPECT_EQ(t.order, (std::vector<std::string>{"holder", "a", "b", "c", "late"}));
  t.release("late");
  EXPECT_FALSE(t.lock.isLocked());
  EXPECT_EQ(t.lock.waiterCount(), 0u);
}

// A waiter whose executor goes away before it resumes drops the lock it was handed.
TEST(AsyncLock, HandOverToAWaiterThatNeverRunsPassesTheLockOn) {
  asio::io_context io;
  Takers t;
  t.spawn(io, "holder");
  test::drain(io);
  {
    asio::io_context doomed;
    t.spawn(doomed, "lost");
    test::drain(doomed);
    t.spawn(io, "next");
    test::drain(io);
    t.release("holder");  // hands the lock to "lost", queued on `doomed`
  }
  test::drain(io);
  EXPECT_EQ(t.order, (std::vector<std::string>{"holder", "next"}));
  t.release("next");
  EXPECT_FALSE(t.lock.isLocked());
}

TEST(AsyncLock, ManyCoroutinesOnManyThreadsNeverOverlap) {
  asio::thread_pool pool(4);
  AsyncLock lock;
  int inside = 0;  // plain data: only ever touched under the lock
  int overlaps = 0;
  int total = 0;
  constexpr int kWorkers = 8;
  constexpr int kRounds = 200;

  std::vector<std::future<void>> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.push_back(asio::co_spawn(
        asio::make_strand(pool),
        [&]() -> asio::awaitable<void> {
          for (int i = 0; i < kRounds; ++i) {
            auto guard = co_await lock.lock();
            if (++inside != 1) ++overlaps;
            // Suspend while holding it, so others pile up in the queue.
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
            ++total;
            --inside;
          }
        },
        asio::use_future));
  }
  for (auto& w : workers) ASSERT_EQ(w.wait_for(test::kGiveUp), std::future_status::ready);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(total, kWorkers * kRounds);
  EXPECT_FALSE(lock.isLocked());
}

}  // namespace
}  // namespace tovi::runtime
