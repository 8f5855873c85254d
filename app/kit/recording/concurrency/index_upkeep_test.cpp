#include "tovi/recording/index_upkeep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "tovi/log/log.h"

namespace tovi::recording {
namespace {

using namespace std::chrono_literals;

// A merge of `work` steps; each step can be held until the test lets it finish.
struct FakeIndex {
  std::mutex mutex;
  std::condition_variable changed;
  int work = 0;
  int steps = 0;  // steps started
  bool hold = false;
  bool fail = false;

  bool step() {
    std::unique_lock lock(mutex);
    ++steps;
    changed.notify_all();
    changed.wait(lock, [&] { return !hold; });
    if (fail) {
      fail = false;
      throw std::runtime_error("database is locked");
    }
    if (work > 0) --work;
    return work > 0;
  }
  // Waits (at most ten seconds) until `done` holds.
  template <class Done>
  bool await(Done done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, done);
  }
};

TEST(IndexUpkeep, MergesWhileAwayUntilTheIndexIsCompact) {
  FakeIndex index;
  index.work = 5;
  IndexUpkeep upkeep([&] { return index.step(); });
  upkeep.setAway(false);
  upkeep.setAway(true);
  EXPECT_TRUE(index.await([&] { return index.work == 0; }));
  // Nothing is left: no further steps while still away.
  std::this_thread::sleep_for(50ms);
  std::lock_guard lock(index.mutex);
  EXPECT_EQ(index.steps, 5);
}

TEST(IndexUpkeep, ComingBackEndsTheRunBeforeItsNextStep) {
  FakeIndex index;
  index.work = 100;
  index.hold = true;
  IndexUpkeep upkeep([&] { return index.step(); });
  upkeep.setAway(true);
  ASSERT_TRUE(index.await([&] { return index.steps == 1; }));
  upkeep.setAway(false);
  {
    std::lock_guard lock(index.mutex);
    index.hold = false;
    index.changed.notify_all();
  }
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(index.mutex);
    EXPECT_EQ(index.steps, 1) << "no step after the user is back";
  }
  // The next time away goes on where the merge stopped.
  upkeep.setAway(true);
  EXPECT_TRUE(index.await([&] { return index.work == 0; }));
}

TEST(IndexUpkeep, AFailedStepIsLoggedAndTriedTheNextTimeAway) {
  const log::Capture logged("IndexUpkeep");
  FakeIndex index;
  index.work = 3;
  index.fail = true;
  IndexUpkeep upkeep([&] { return index.step(); });
  upkeep.setAway(true);
  ASSERT_TRUE(index.await([&] { return index.steps == 1; }));
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(index.mutex);
    EXPECT_EQ(index.steps, 1) << "the run ended with the failure";
  }
  EXPECT_TRUE(logged.contains("Merging the search index failed: database is locked"));
  upkeep.setAway(false);
  upkeep.setAway(true);
  EXPECT_TRUE(index.await([&] { return index.work == 0; }));
}

// The upkeep goes with the recorder: its thread ends between two steps of an unfinished run.
TEST(IndexUpkeep, ARunEndsWhenTheUpkeepGoes) {
  FakeIndex index;
  index.work = 1'000'000;
  {
    IndexUpkeep upkeep([&] { return index.step(); });
    upkeep.setAway(true);
    ASSERT_TRUE(index.await([&] { return index.steps > 3; }));
  }
  int steps = 0;
  {
    std::lock_guard lock(index.mutex);
    steps = index.steps;
  }
  std::this_thread::sleep_for(50ms);
  std::lock_guard lock(index.mutex);
  EXPECT_EQ(index.steps, steps);
  EXPECT_GT(index.work, 0);
}

}  // namespace
}  // namespace tovi::recording
