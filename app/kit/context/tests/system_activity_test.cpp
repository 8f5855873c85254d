#include "tovi/context/system_activity.h"

#include "runtime_test_util.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <mutex>

namespace tovi::context {
namespace {

using runtime::test::runOn;
using session::InactiveReason;
using session::SessionChange;

// A session whose changes the test sends by hand.
class FakeSession final : public session::SessionSource {
 public:
  explicit FakeSession(std::vector<InactiveReason> present = {}) : present_(std::move(present)) {}

  asio::awaitable<std::vector<InactiveReason>> start(
      std::function<void(SessionChange)> onChange) override {
    std::lock_guard lock(mutex_);
    ++starts;
    onChange_ = std::move(onChange);
    co_return present_;
  }
  asio::awaitable<void> stop() override {
    std::lock_guard lock(mutex_);
    onChange_ = nullptr;
    co_return;
  }
  void send(InactiveReason reason, bool ended) {
    std::function<void(SessionChange)> fn;
    {
      std::lock_guard lock(mutex_);
      fn = onChange_;
    }
    if (fn) fn({reason, ended});
  }

  int starts = 0;

 private:
  std::mutex mutex_;
  std::vector<InactiveReason> present_;
  std::function<void(SessionChange)> onChange_;
};

// Everything the monitor sent once the changes so far are applied and it is stopped.
std::vector<bool> sentUntilStop(SystemActivityMonitor& monitor, asio::thread_pool& pool) {
  runOn(pool.get_executor(), monitor.stop());
  return runOn(pool.get_executor(), runtime::test::collect(monitor.changes()));
}

// Sends changes one at a time, each applied before the next (they are posted to the monitor).
void sendAll(FakeSession& source, SystemActivityMonitor& monitor, asio::thread_pool& pool,
             std::initializer_list<std::pair<InactiveReason, bool>> changes) {
  for (auto [reason, ended] : changes) {
    source.send(reason, ended);
    // A round trip through the monitor's strand: the change is applied before it.
    runOn(pool.get_executor(), monitor.start());
  }
}

TEST(SystemActivityMonitor, ReportsOnlyChangesOfTheOverallAnswer) {
  struct Case {
    const char* name;
    std::vector<InactiveReason> present;
    std::initializer_list<std::pair<InactiveReason, bool>> changes;
    bool activeAtStart;
    std::vector<bool> sent;
  };
  const Case cases[] = {
      {"lock then unlock",
       {},
       {{InactiveReason::lock, false}, {InactiveReason::lock, true}},
       true,
       {false, true}},
      {"display sleep while locked",
       {},
       {{InactiveReason::lock, false},
        {InactiveReason::displaySleep, false},
        {InactiveReason::lock, true},
        {InactiveReason::displaySleep, true}},
       true,
       {false, true}},
      {"end without a beginning",
       {},
       {{InactiveReason::lock, true}, {InactiveReason::sleep, true}},
       true,
       {}},
      {"locked at start", {InactiveReason::lock}, {}, false, {}},
      {"locked at start, then unlocked",
       {InactiveReason::lock},
       {{InactiveReason::lock, true}},
       false,
       {true}},
      {"sleep and wake",
       {},
       {{InactiveReason::sleep, false}, {InactiveReason::sleep, true}},
       true,
       {false, true}},
  };
  asio::thread_pool& pool = runtime::processPool();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<FakeSession>(c.present);
    SystemActivityMonitor monitor(source);
    EXPECT_EQ(runOn(pool.get_executor(), monitor.start()), c.activeAtStart);
    sendAll(*source, monitor, pool, c.changes);
    EXPECT_EQ(sentUntilStop(monitor, pool), c.sent);
  }
}

TEST(SystemActivityMonitor, StartsOnceAndStopFinishesTheStream) {
  asio::thread_pool& pool = runtime::processPool();
  auto source = std::make_shared<FakeSession>();
  SystemActivityMonitor monitor(source);
  EXPECT_TRUE(runOn(pool.get_executor(), monitor.start()));
  EXPECT_TRUE(runOn(pool.get_executor(), monitor.start()));
  EXPECT_EQ(source->starts, 1);
  // A consumer already waiting ends when the monitor stops.
  auto consumer = asio::co_spawn(pool, runtime::test::collect(monitor.changes()), asio::use_future);
  runOn(pool.get_executor(), monitor.stop());
  ASSERT_EQ(consumer.wait_for(runtime::test::kGiveUp), std::future_status::ready);
  EXPECT_TRUE(consumer.get().empty());
  source->send(InactiveReason::lock, false);  // after stop: nothing
}

TEST(SystemActivityMonitor, ChangesBeforeStartAreIgnored) {
  asio::thread_pool& pool = runtime::processPool();
  auto source = std::make_shared<FakeSession>();
  SystemActivityMonitor monitor(source);
  source->send(InactiveReason::lock, false);  // not started: no handler yet
  EXPECT_TRUE(runOn(pool.get_executor(), monitor.start()));
  EXPECT_TRUE(sentUntilStop(monitor, pool).empty());
}

}  // namespace
}  // namespace tovi::context
