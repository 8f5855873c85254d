// The retention and reminder loops on a manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tovi/log/log.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/shell/background_loops.h"

namespace {

using namespace std::chrono_literals;
using namespace tovi::shell;

// Polls f every 10 ms for up to 500 tries, about 5 s, since the loops run on their own thread and
// the test can only wait for them to reach a state.
template <class F>
bool eventually(F f) {
  for (int i = 0; i < 500; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The first pass throws, which is logged and still schedules the next pass an hour on; each
// advance stops 1 s short to show that nothing runs early.
TEST(RetentionJobTest, FirstPassAfter120sThenAnHourAfterEachPass) {
  tovi::runtime::ManualClock clock;
  tovi::log::Capture log("RetentionJob");
  std::atomic<int> passes{0};
  RetentionJob job(
      [&](std::stop_token) -> asio::awaitable<void> {
        if (++passes == 1) throw std::runtime_error("engine busy");
        co_return;
      },
      clock);
  // One sleeper means the job is parked on the clock, so the advance reaches it rather than a job
  // that hasn't started waiting yet.
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
  clock.advance(119s);
  // A short real wait gives a wrongly woken job time to run before the count is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(passes, 0);
  clock.advance(1s);
  // Waiting for the sleeper as well makes sure the pass and the logging of its failure are done
  // before the log is read.
  ASSERT_TRUE(eventually([&] { return passes == 1 && clock.sleeperCount() == 1; }));
  EXPECT_EQ(log.count("Retention failed: engine busy"), 1);
  clock.advance(3599s);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(passes, 1);
  clock.advance(1s);
  ASSERT_TRUE(eventually([&] { return passes == 2 && clock.sleeperCount() == 1; }));
  job.cancel();
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 0; }));
  // The second pass succeeded, so the only entry is the first pass's failure.
  EXPECT_EQ(log.entries().size(), 1u);
}

// dueReminders returns reminders 12 (frame 3456) and 13 (no frame) minus those already completed,
// so a refused reminder is due again on the next pass.
TEST(ReminderLoopTest, DeliversDueRemindersAndMarksOnlyTheAcceptedOnes) {
  tovi::runtime::ManualClock clock;
  std::mutex mutex;
  std::vector<ReminderNotification> shown;
  std::vector<std::int64_t> completed;
  std::atomic<bool> authorized{false};
  std::atomic<int> passes{0};
  ReminderLoop::Calls calls;
  calls.dueReminders = [&]() -> asio::awaitable<std::vector<DueReminder>> {
    ++passes;
    std::vector<DueReminder> due{{12, 3456, QDateTime::currentDateTime(), "look again"},
                                 {13, std::nullopt, QDateTime::currentDateTime(), "no frame"}};
    std::lock_guard lock(mutex);
    std::erase_if(due, [&](const DueReminder& r) {
      return std::count(completed.begin(), completed.end(), r.id) > 0;
    });
    co_return due;
  };
  calls.requestAuthorization = [&]() -> asio::awaitable<bool> { co_return authorized.load(); };
  calls.schedule = [&](ReminderNotification n) -> asio::awaitable<bool> {
    std::lock_guard lock(mutex);
    shown.push_back(n);
    // Refuses 13 on the second pass, when shown holds 12 and 13 (size 2), and accepts it on the
    // third, when shown has grown to 3.
    co_return n.identifier != "tovi.reminder.13.0" || shown.size() > 2;
  };
  calls.completeReminder = [&](std::int64_t id) -> asio::awaitable<void> {
    std::lock_guard lock(mutex);
    completed.push_back(id);
    co_return;
  };
  tovi::health::RecordingHealth health;
  calls.health = &health;
  ReminderLoop loop(calls, clock);
  // Not allowed (no notification service): nothing shown, nothing marked, and the panel is told.
  ASSERT_TRUE(eventually([&] { return passes == 1 && clock.sleeperCount() == 1; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(shown.empty());
  }
  // Without authorization the pass runs but schedules nothing and sets remindersUnshown.
  EXPECT_TRUE(health.current().contains(tovi::health::Problem::remindersUnshown));
  authorized = true;
  // Passes are 60 s apart, and authorization is asked again on the next pass, which now shows
  // reminders and clears the problem.
  clock.advance(60s);
  ASSERT_TRUE(eventually([&] { return passes == 2 && clock.sleeperCount() == 1; }));
  EXPECT_TRUE(health.current().empty());
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].identifier, "tovi.reminder.12.3456");
    EXPECT_EQ(shown[0].title, "A moment to return to");
    EXPECT_EQ(shown[0].body, "look again");
    EXPECT_EQ(completed, std::vector<std::int64_t>{12});  // 13 was refused and stays due
  }
  clock.advance(60s);
  ASSERT_TRUE(eventually([&] { return passes == 3 && clock.sleeperCount() == 1; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(completed, (std::vector<std::int64_t>{12, 13}));
    // Reminder 13 has no frame, so its identifier ends in 0.
    EXPECT_EQ(shown.back().identifier, "tovi.reminder.13.0");
  }
  loop.cancel();
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 0; }));
}

}  // namespace
