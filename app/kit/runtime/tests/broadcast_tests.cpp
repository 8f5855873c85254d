/*
 * Tests StatusBroadcast, which hands each new subscriber the current value and then later changes
 * through a Stream. A stream that is not reading keeps only the newest value, unless the broadcast
 * is built with more room. Destroying the broadcast ends every stream once its buffered values are
 * read, and destroying a stream unsubscribes it. The last two tests subscribe and publish from
 * several threads at once.
 */
#include "runtime_test_util.h"
#include "tovi/runtime/broadcast.h"

#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <list>
#include <optional>
#include <thread>
#include <vector>

namespace tovi::runtime {
namespace {

// Yields the stream's first value, or -1 if the stream ended before giving one.
asio::awaitable<int> first(Stream<int>& stream) { co_return (co_await stream.next()).value_or(-1); }

TEST(StatusBroadcast, SubscribersStartWithTheLatestValueThenFollowChanges) {
  asio::io_context io;
  // Held in an optional so the test can destroy the broadcast partway through and watch the
  // streams end.
  std::optional<StatusBroadcast<int>> status(std::in_place, 0);
  status->publish(1);
  auto a = status->subscribe();
  auto b = status->subscribe();
  EXPECT_EQ(status->subscriberCount(), 2u);

  std::vector<int> seenA, seenB;
  auto follow = [&](Stream<int>& s, std::vector<int>& seen) {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          while (auto v = co_await s.next()) seen.push_back(*v);
        },
        asio::detached);
  };
  follow(a, seenA);
  follow(b, seenB);
  test::drain(io);
  EXPECT_EQ(seenA, std::vector<int>{1});
  EXPECT_EQ(seenB, std::vector<int>{1});

  status->publish(2);
  test::drain(io);
  EXPECT_EQ(seenA, (std::vector<int>{1, 2}));
  EXPECT_EQ(seenB, (std::vector<int>{1, 2}));
  EXPECT_EQ(status->value(), 2);

  // A subscriber that falls behind sees only the newest value.
  auto late = status->subscribe();
  status->publish(3);
  status->publish(4);
  std::vector<int> seenLate;
  bool lateEnded = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // collect reads until the stream ends, so this only finishes once the broadcast is
        // destroyed.
        seenLate = co_await test::collect(late);
        lateEnded = true;
      },
      asio::detached);
  status.reset();  // ends every stream after what it buffered
  test::drain(io);
  // "late" subscribed at 2, and 3 and 4 arrived before it read anything, so 2 and then 3 were
  // replaced and only 4 is left.
  EXPECT_EQ(seenLate, std::vector<int>{4});
  EXPECT_TRUE(lateEnded);
  // "a" was already waiting in next(), so it still gets both 3 and 4.
  EXPECT_EQ(seenA, (std::vector<int>{1, 2, 3, 4}));
}

TEST(StatusBroadcast, DestroyingAStreamUnsubscribes) {
  StatusBroadcast<int> status(0);
  auto kept = status.subscribe();
  {
    auto dropped = status.subscribe();
    EXPECT_EQ(status.subscriberCount(), 2u);
  }
  EXPECT_EQ(status.subscriberCount(), 1u);
  status.publish(1);
  { auto moved = std::move(kept); }
  EXPECT_EQ(status.subscriberCount(), 0u);
}

// Subscribing while another thread publishes: every stream must carry an unbroken run of the
// published values, from the one current at subscription to the last, none lost or doubled.
TEST(StatusBroadcast, SubscribeRacingPublishStartsWithTheLatestValue) {
  constexpr int kValues = 5000;
  constexpr int kSubscribers = 4;
  constexpr int kPerSubscriber = 50;
  // Each subscriber thread appends only to its own list, so no container is shared between
  // threads.
  std::list<Stream<int>> streams[kSubscribers];
  {
    StatusBroadcast<int> status(0, kValues + 1);  // room for everything: nothing is dropped
    std::atomic<int> ready{0};
    // A spin barrier: four subscriber threads and the publisher each add one, then wait until the
    // count reaches five.
    auto startTogether = [&ready] {
      ++ready;
      while (ready.load() < kSubscribers + 1) std::this_thread::yield();
    };
    std::vector<std::thread> subscribers;
    for (auto& mine : streams) {
      subscribers.emplace_back([&status, &mine, &startTogether] {
        startTogether();
        for (int i = 0; i < kPerSubscriber; ++i) {
          mine.push_back(status.subscribe());
          std::this_thread::yield();
        }
      });
    }
    startTogether();
    for (int v = 1; v <= kValues; ++v) {
      status.publish(v);
      if (v % 16 == 0) std::this_thread::yield();
    }
    for (auto& t : subscribers) t.join();
  }  // the broadcast goes: every stream ends after its values

  asio::thread_pool pool(2);
  for (auto& mine : streams) {
    ASSERT_EQ(mine.size(), std::size_t{kPerSubscriber});
    for (auto& stream : mine) {
      // The broadcast is gone by now, so every collect ends. The values must be consecutive and
      // end at 5000, starting wherever the subscription began.
      auto seen = test::runOn(pool.get_executor(), test::collect(stream));
      ASSERT_FALSE(seen.empty());
      for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_EQ(seen[i], seen[i - 1] + 1);
      ASSERT_EQ(seen.back(), kValues);
    }
  }
}

TEST(StatusBroadcast, ManyThreadsSubscribingAndLeavingWhilePublishing) {
  asio::thread_pool pool(4);
  StatusBroadcast<int> status(0);
  std::thread publisher([&] {
    for (int v = 1; v <= 5000; ++v) status.publish(v);
  });
  std::vector<std::future<void>> listeners;
  for (int i = 0; i < 4; ++i) {
    listeners.push_back(asio::co_spawn(
        pool,
        [&]() -> asio::awaitable<void> {
          for (int round = 0; round < 200; ++round) {
            const int before = status.value();
            auto stream = status.subscribe();
            // Published values only grow, so the first value of a fresh subscription is never
            // below the value read just before it.
            const int got = co_await first(stream);
            EXPECT_GE(got, before);
          }
        },
        asio::use_future));
  }
  for (auto& l : listeners) ASSERT_EQ(l.wait_for(test::kGiveUp), std::future_status::ready);
  publisher.join();
  // Each round's stream dies at the end of its loop body, so no subscriber remains.
  EXPECT_EQ(status.subscriberCount(), 0u);
}

}  // namespace
}  // namespace tovi::runtime
