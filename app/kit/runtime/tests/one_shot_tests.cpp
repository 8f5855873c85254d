#include "runtime_test_util.h"
#include "tovi/runtime/one_shot.h"

#include <asio/thread_pool.hpp>

#include <thread>

namespace tovi::runtime {
namespace {

// Two threads race to deliver while the waiter may or may not have suspended yet: exactly one
// delivery wins and the waiter gets that one.
TEST(OneShot, RacingDeliveriesResumeTheWaiterOnceWithTheWinner) {
  asio::thread_pool pool(2);
  for (int i = 0; i < 500; ++i) {
    auto shot = std::make_shared<OneShot<int>>();
    auto waiting = asio::co_spawn(pool, OneShot<int>::wait(shot), asio::use_future);
    bool firstWon = false;
    bool secondWon = false;
    std::thread first([&] { firstWon = shot->resolve(1); });
    std::thread second([&] { secondWon = shot->resolve(2); });
    first.join();
    second.join();
    ASSERT_EQ(waiting.wait_for(test::kGiveUp), std::future_status::ready);
    ASSERT_NE(firstWon, secondWon);
    EXPECT_EQ(waiting.get(), firstWon ? 1 : 2);
  }
}

}  // namespace
}  // namespace tovi::runtime
