#include "runtime_test_util.h"
#include "tovi/runtime/actor.h"

#include <asio/detached.hpp>

#include <memory>
#include <string>
#include <vector>

#include "tovi/runtime/one_shot.h"

namespace tovi::runtime {
namespace {

class Counter : public Actor {
 public:
  explicit Counter(asio::thread_pool& pool) : Actor(pool) {}
  asio::awaitable<int> add(int n) { return onStrand(doAdd(n)); }
  int total = 0;  // only on the strand
  int offStrand = 0;

 private:
  asio::awaitable<int> doAdd(int n) {
    if (!isCurrent()) ++offStrand;
    total += n;
    co_return total;
  }
};

class Relay : public Actor {
 public:
  Relay(asio::thread_pool& pool, Counter& counter) : Actor(pool), counter_(counter) {}
  asio::awaitable<int> forward(int n) { return onStrand(doForward(n)); }
  int forwarded = 0;  // only on the strand
  int resumedElsewhere = 0;

 private:
  asio::awaitable<int> doForward(int n) {
    ++forwarded;
    const int total = co_await counter_.add(n);
    if (!isCurrent() || counter_.isCurrent()) ++resumedElsewhere;
    ++forwarded;
    co_return total;
  }
  Counter& counter_;
};

// Callers on two actors hammer a third one from many threads; the state of each is plain data,
// so a caller resumed off its own strand would show up here or as a race under TSan.
TEST(Actor, CallsIntoAnotherActorResumeOnTheCallersStrand) {
  asio::thread_pool pool(4);
  Counter counter(pool);
  Relay left(pool, counter);
  Relay right(pool, counter);
  constexpr int kCalls = 300;

  std::vector<std::future<int>> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.push_back(asio::co_spawn(pool, left.forward(1), asio::use_future));
    calls.push_back(asio::co_spawn(pool, right.forward(2), asio::use_future));
  }
  for (auto& call : calls) ASSERT_EQ(call.wait_for(test::kGiveUp), std::future_status::ready);
  pool.join();

  EXPECT_EQ(counter.total, kCalls * 3);
  EXPECT_EQ(counter.offStrand, 0);
  EXPECT_EQ(left.forwarded, 2 * kCalls);
  EXPECT_EQ(right.forwarded, 2 * kCalls);
  EXPECT_EQ(left.resumedElsewhere + right.resumedElsewhere, 0);
}

// A shared actor whose operations hop with hop(): members and callables, awaited and plain.
class Shared : public Actor, public std::enable_shared_from_this<Shared> {
 public:
  explicit Shared(asio::thread_pool& pool) : Actor(pool) {}
  asio::awaitable<std::string> append(std::string s) {
    return hop(shared_from_this(), &Shared::doAppend, std::move(s));
  }
  asio::awaitable<std::size_t> length() {
    return hop(shared_from_this(), [](Shared& self) { return self.text.size(); });
  }
  // Waits for `gate` on the strand before it answers.
  asio::awaitable<void> waitFor(std::shared_ptr<OneShot<bool>> gate) {
    return hop(shared_from_this(), &Shared::doWaitFor, std::move(gate));
  }
  std::string text;  // only on the strand
  int offStrand = 0;

 private:
  asio::awaitable<std::string> doAppend(std::string s) {
    if (!isCurrent()) ++offStrand;
    text += s;
    co_return text;
  }
  asio::awaitable<void> doWaitFor(std::shared_ptr<OneShot<bool>> gate) {
    co_await OneShot<bool>::wait(std::move(gate));
  }
};

TEST(Actor, HopRunsOnTheStrandAndKeepsTheActorAliveUntilTheOperationEnds) {
  asio::thread_pool pool(4);
  auto actor = std::make_shared<Shared>(pool);
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 200; ++i)
    calls.push_back(asio::co_spawn(pool, actor->append("x"), asio::use_future));
  for (auto& call : calls) ASSERT_EQ(call.wait_for(test::kGiveUp), std::future_status::ready);
  EXPECT_EQ(test::runOn(pool.get_executor(), actor->length()), 200u);
  EXPECT_EQ(actor->offStrand, 0);

  // The last outside owner lets go while an operation waits: the actor stays until it ends.
  auto gate = std::make_shared<OneShot<bool>>();
  auto waiting = asio::co_spawn(pool, actor->waitFor(gate), asio::use_future);
  std::weak_ptr<Shared> weak = actor;
  actor.reset();
  EXPECT_FALSE(weak.expired());
  gate->resolve(true);
  ASSERT_EQ(waiting.wait_for(test::kGiveUp), std::future_status::ready);
  EXPECT_TRUE(test::eventually([&] { return weak.expired(); }));
  pool.join();
}

}  // namespace
}  // namespace tovi::runtime
