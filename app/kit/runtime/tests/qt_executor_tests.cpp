#include "runtime_test_util.h"
#include "tovi/runtime/actor.h"
#include "tovi/runtime/broadcast.h"
#include "tovi/runtime/qt_executor.h"

#include <asio/any_io_executor.hpp>
#include <asio/detached.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>

#include <QCoreApplication>
#include <QTimer>

#include <thread>
#include <vector>

namespace tovi::runtime {
namespace {

static_assert(asio::execution::is_executor<QtExecutor>::value);
static_assert(std::is_convertible_v<QtExecutor, asio::any_io_executor>);

class Store : public Actor {
 public:
  explicit Store(asio::thread_pool& pool) : Actor(pool) {}
  asio::awaitable<int> bump() { return onStrand(doBump()); }
  int count = 0;  // only on the strand

 private:
  asio::awaitable<int> doBump() { co_return ++count; }
};

// A QCoreApplication, the main-thread context on it, and a bounded run of its event loop.
class QtExecutorTest : public ::testing::Test {
 protected:
  int argc = 1;
  char name[8] = "tests";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  QtContext mainThread;

  bool onMain() const { return QThread::currentThread() == app.thread(); }

  // Runs the event loop until quit() or the give-up bound.
  void exec() {
    QTimer::singleShot(std::chrono::milliseconds(test::kGiveUp), &app, [] {
      ADD_FAILURE() << "event loop never quit";
      QCoreApplication::quit();
    });
    QCoreApplication::exec();
  }
};

// A view-model-like coroutine on the main thread awaits an actor and comes back to the main
// thread each time; its own state is plain data on the main thread.
TEST_F(QtExecutorTest, CoroutinesAwaitActorsAndResumeOnTheQtThread) {
  asio::thread_pool pool(2);
  Store store(pool);
  int offMain = 0;
  int last = 0;
  bool done = false;
  asio::co_spawn(
      mainThread.get_executor(),
      [&]() -> asio::awaitable<void> {
        if (!onMain()) ++offMain;
        for (int i = 0; i < 200; ++i) {
          last = co_await store.bump();
          if (!onMain()) ++offMain;
        }
        done = true;
        QCoreApplication::quit();
      },
      asio::detached);
  exec();
  EXPECT_TRUE(done);
  EXPECT_EQ(offMain, 0);
  EXPECT_EQ(last, 200);
}

// Pool threads post work carrying plain data to the main thread; dispatch from the main thread
// itself runs inline, post never does.
TEST_F(QtExecutorTest, WorkPostedFromOtherThreadsRunsOnTheQtThread) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 250;
  std::vector<int> received;
  int offMain = 0;
  bool inlineDispatch = false;
  bool inlinePost = false;
  auto quitWhenDone = [&] {
    if (received.size() == kThreads * kPosts && inlinePost) QCoreApplication::quit();
  };
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        auto payload = std::make_unique<int>(t * kPosts + i);
        asio::post(mainThread.get_executor(), [&, payload = std::move(payload)] {
          if (!onMain()) ++offMain;
          received.push_back(*payload);
          quitWhenDone();
        });
      }
    });
  }
  asio::post(mainThread.get_executor(), [&] {
    asio::dispatch(mainThread.get_executor(), [&] { inlineDispatch = true; });
    asio::post(mainThread.get_executor(), [&] {
      inlinePost = true;
      quitWhenDone();
    });
    EXPECT_TRUE(inlineDispatch);
    EXPECT_FALSE(inlinePost);
  });
  exec();
  for (auto& p : posters) p.join();
  EXPECT_EQ(received.size(), std::size_t{kThreads * kPosts});
  EXPECT_EQ(offMain, 0);
  EXPECT_TRUE(inlinePost);
}

// The menu bar's pattern: a status subscription followed on the main thread.
TEST_F(QtExecutorTest, FollowsABroadcastPublishedFromAnotherThread) {
  StatusBroadcast<int> status(0);
  auto stream = status.subscribe();
  std::vector<int> seen;
  int offMain = 0;
  asio::co_spawn(
      mainThread.get_executor(),
      [&]() -> asio::awaitable<void> {
        while (auto v = co_await stream.next()) {
          if (!onMain()) ++offMain;
          seen.push_back(*v);
          if (*v == 100) break;
        }
        QCoreApplication::quit();
      },
      asio::detached);
  std::thread publisher([&] {
    for (int v = 1; v <= 100; ++v) status.publish(v);
  });
  exec();
  publisher.join();
  EXPECT_EQ(offMain, 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

}  // namespace
}  // namespace tovi::runtime
