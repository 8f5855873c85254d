/*
 * Keeps sleepers in a map ordered by wake time and arrival, each holding the OneShot its coroutine
 * awaits; advance resolves the due ones outside the lock.
 */
#include "tovi/runtime/manual_clock.h"

#include <vector>

namespace tovi::runtime {

ManualClock::ManualClock(time_point start) : now_(start) {}

Clock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

asio::awaitable<bool> ManualClock::sleepUntil(time_point when, std::stop_token stop) {
  if (stop.stop_requested()) co_return false;
  auto outcome = std::make_shared<OneShot<bool>>();
  Key key;
  bool due = false;
  {
    std::lock_guard lock(mutex_);
    // A time already reached returns at once and never enters the map, so it never counts as a
    // sleeper.
    due = when <= now_;
    if (!due) {
      key = Key(when, nextId_++);
      sleepers_.emplace(key, outcome);
    }
  }
  if (due) co_return true;
  std::stop_callback onStop(stop, [this, key, weak = std::weak_ptr(outcome)] {
    auto outcome = weak.lock();
    // Only the winner of the resolve erases: when advance woke it first, the entry is already
    // gone.
    if (!outcome || !outcome->resolve(false)) return;
    std::lock_guard lock(mutex_);
    sleepers_.erase(key);
  });
  co_return co_await OneShot<bool>::wait(std::move(outcome));
}

void ManualClock::advance(duration d) {
  std::vector<std::shared_ptr<OneShot<bool>>> due;
  {
    std::lock_guard lock(mutex_);
    now_ = after(now_, d);
    // Key(now_, UINT64_MAX) sorts after every sleeper due at now_, so equal times are included.
    auto end = sleepers_.upper_bound(Key(now_, UINT64_MAX));
    for (auto it = sleepers_.begin(); it != end; ++it) due.push_back(std::move(it->second));
    sleepers_.erase(sleepers_.begin(), end);
  }
  // Resolved in key order, outside the lock.
  for (auto& outcome : due) outcome->resolve(true);
}

std::size_t ManualClock::sleeperCount() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

}  // namespace tovi::runtime
