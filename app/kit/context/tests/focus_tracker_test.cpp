#include "tovi/context/focus_tracker.h"

#include "runtime_test_util.h"
#include "tovi/runtime/manual_clock.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <mutex>

namespace tovi::context {
namespace {

using namespace std::chrono_literals;
using runtime::test::eventually;
using runtime::test::runOn;

class FakeFocus final : public FocusSource {
 public:
  void start(std::function<void()> onActivation, std::function<void()> onChange) override {
    std::lock_guard lock(mutex);
    activate_ = std::move(onActivation);
    change_ = std::move(onChange);
  }
  void stop() override {
    std::lock_guard lock(mutex);
    activate_ = nullptr;
    change_ = nullptr;
  }
  std::optional<FrontmostApp> frontmost() override {
    std::lock_guard lock(mutex);
    ++reads;
    return app;
  }
  void watch(std::int32_t pid) override {
    std::lock_guard lock(mutex);
    watched = pid;
  }
  std::optional<QUrl> pageAddress(std::int32_t) override {
    std::lock_guard lock(mutex);
    return url;
  }
  std::optional<std::chrono::milliseconds> idleTime() override {
    std::lock_guard lock(mutex);
    return idle;
  }

  void activate(FrontmostApp next) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex);
      app = std::move(next);
      fn = activate_;
    }
    if (fn) fn();
  }
  void retitle(QString title) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex);
      app->windowTitle = std::move(title);
      fn = change_;
    }
    if (fn) fn();
  }
  int readCount() {
    std::lock_guard lock(mutex);
    return reads;
  }

  std::mutex mutex;
  std::optional<FrontmostApp> app =
      FrontmostApp{100, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"),
                   QStringLiteral("notes.txt")};
  std::optional<QUrl> url;
  std::optional<std::chrono::milliseconds> idle = 0ms;
  std::int32_t watched = 0;
  int reads = 0;

 private:
  std::function<void()> activate_;
  std::function<void()> change_;
};

class FocusTrackerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FocusTracker> make(double threshold = 120) {
    tracker = FocusTracker::make(source, threshold, clock);
    return tracker;
  }
  void start() { runOn(pool.get_executor(), tracker->start()); }
  // Waits until the tracker's pending work has run: a round trip through its strand.
  void settle() { runOn(pool.get_executor(), tracker->currentContext()); }

  // The next event, or nothing when none came within `wait`.
  std::optional<FocusEvent> next(std::chrono::milliseconds wait = 300ms) {
    std::stop_source stop;
    auto future = asio::co_spawn(pool, tracker->events().next(stop.get_token()), asio::use_future);
    if (future.wait_for(wait) != std::future_status::ready) {
      stop.request_stop();
      future.wait();
      return std::nullopt;
    }
    return future.get();
  }
  std::optional<QString> nextTitle() {
    auto event = next(5s);
    if (!event || !std::holds_alternative<FocusChanged>(*event)) return std::nullopt;
    return std::get<FocusChanged>(*event).context.windowTitle.value_or(QString());
  }

  void TearDown() override {
    if (tracker) runOn(pool.get_executor(), tracker->stop());
  }

  // One pool for every test: a pool made and destroyed per test can lose the completion of a
  // later call into an actor.
  asio::thread_pool& pool = runtime::processPool();
  runtime::ManualClock clock;
  std::shared_ptr<FakeFocus> source = std::make_shared<FakeFocus>();
  std::shared_ptr<FocusTracker> tracker;
};

TEST_F(FocusTrackerTest, StartReadsTheFrontmostApplicationAtOnce) {
  make();
  start();
  auto event = next(5s);
  ASSERT_TRUE(event && std::holds_alternative<FocusChanged>(*event));
  const auto& context = std::get<FocusChanged>(*event).context;
  EXPECT_EQ(context.bundleID, QStringLiteral("org.gnome.TextEditor"));
  EXPECT_EQ(context.appName, QStringLiteral("Text Editor"));
  EXPECT_EQ(context.processID, 100);
  EXPECT_EQ(context.windowTitle, QStringLiteral("notes.txt"));
  EXPECT_FALSE(context.url);
  EXPECT_EQ(source->watched, 100);
}

TEST_F(FocusTrackerTest, ChangesWithinTheDelayFoldIntoOneRefresh) {
  make();
  start();
  ASSERT_TRUE(nextTitle());
  const int readsBefore = source->readCount();
  source->retitle(QStringLiteral("a"));
  source->retitle(QStringLiteral("b"));
  source->retitle(QStringLiteral("c"));
  settle();
  EXPECT_EQ(source->readCount(), readsBefore);  // nothing read before the delay
  ASSERT_TRUE(
      eventually([&] { return clock.sleeperCount() == 2; }));  // the idle poll and the refresh
  clock.advance(39ms);
  settle();
  EXPECT_EQ(source->readCount(), readsBefore);
  clock.advance(1ms);
  EXPECT_EQ(nextTitle(), QStringLiteral("c"));
  EXPECT_EQ(source->readCount(), readsBefore + 1);
  EXPECT_FALSE(next());  // one refresh, one event
}

TEST_F(FocusTrackerTest, AnotherProcessIsReadAtOnceTheSameOneAfterTheDelay) {
  make();
  start();
  ASSERT_TRUE(nextTitle());
  source->url = QUrl(QStringLiteral("https://example.com/"));
  source->activate(FrontmostApp{200, QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"),
                                QStringLiteral("Example Domain")});
  auto event = next(5s);  // no clock advance needed
  ASSERT_TRUE(event && std::holds_alternative<FocusChanged>(*event));
  EXPECT_EQ(std::get<FocusChanged>(*event).context.url,
            QUrl(QStringLiteral("https://example.com/")));
  EXPECT_EQ(source->watched, 200);

  // The same process again, with a new title: only after the delay.
  source->activate(FrontmostApp{200, QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"),
                                QStringLiteral("Other")});
  EXPECT_FALSE(next());
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 2; }));
  clock.advance(40ms);
  EXPECT_EQ(nextTitle(), QStringLiteral("Other"));
}

TEST_F(FocusTrackerTest, SameIdentityEmitsNothingButUpdatesTheContext) {
  make();
  start();
  ASSERT_TRUE(nextTitle());
  const auto first = runOn(pool.get_executor(), tracker->currentContext());
  source->retitle(QStringLiteral("notes.txt"));  // a focus change that leaves the title as it was
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 2; }));
  std::this_thread::sleep_for(5ms);
  clock.advance(40ms);
  EXPECT_FALSE(next());
  const auto second = runOn(pool.get_executor(), tracker->currentContext());
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(second->hasSameIdentity(*first));
  EXPECT_GT(second->at, first->at);
}

TEST_F(FocusTrackerTest, IdleAfterTheThresholdResumedOnInput) {
  source->idle = 130s;
  make(120);
  start();
  ASSERT_TRUE(nextTitle());
  auto idle = next(5s);  // the first poll, at start
  ASSERT_TRUE(idle && std::holds_alternative<FocusIdle>(*idle));
  const qint64 ago = std::get<FocusIdle>(*idle).since.msecsTo(QDateTime::currentDateTimeUtc());
  EXPECT_NEAR(ago, 130'000, 5'000);
  clock.advance(5s);  // still idle: nothing more
  EXPECT_FALSE(next());
  source->idle = 1s;
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() >= 1; }));
  clock.advance(5s);
  auto resumed = next(5s);
  ASSERT_TRUE(resumed && std::holds_alternative<FocusResumed>(*resumed));
}

TEST_F(FocusTrackerTest, ThresholdIsAtLeastOneSecondAndAChangePollsAtOnce) {
  source->idle = 900ms;
  make(0.5);  // counts as 1 s
  start();
  ASSERT_TRUE(nextTitle());
  EXPECT_FALSE(next());
  source->idle = 30s;
  runOn(pool.get_executor(), tracker->updateIdleThreshold(10));
  auto idle = next(5s);
  ASSERT_TRUE(idle && std::holds_alternative<FocusIdle>(*idle));
}

TEST_F(FocusTrackerTest, StopEndsTheStreamAndLateNewsDoesNothing) {
  make();
  start();
  ASSERT_TRUE(nextTitle());
  runOn(pool.get_executor(), tracker->stop());
  source->retitle(QStringLiteral("late"));
  EXPECT_EQ(runOn(pool.get_executor(), tracker->events().next()), std::nullopt);
  EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(FocusContext, Identity) {
  FocusContext a{QStringLiteral("firefox"),
                 QStringLiteral("Firefox"),
                 1,
                 QStringLiteral("t"),
                 std::nullopt,
                 QDateTime::currentDateTimeUtc()};
  FocusContext b = a;
  b.processID = 2;
  b.appName = QStringLiteral("Other");
  b.at = a.at.addSecs(5);
  EXPECT_TRUE(a.hasSameIdentity(b));
  b.windowTitle.reset();
  EXPECT_FALSE(a.hasSameIdentity(b));
  b = a;
  b.url = QUrl(QStringLiteral("https://example.com"));
  EXPECT_FALSE(a.hasSameIdentity(b));
  EXPECT_TRUE(isBrowser(QStringLiteral("firefox-esr")));
  EXPECT_FALSE(isBrowser(QStringLiteral("org.gnome.TextEditor")));
}

}  // namespace
}  // namespace tovi::context
