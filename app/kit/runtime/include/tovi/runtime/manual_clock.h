#pragma once
// A clock for tests: time moves only when the test says so.
#include "tovi/runtime/clock.h"
#include "tovi/runtime/one_shot.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace tovi::runtime {

// Starts at `start` and stands still until advance(), which wakes every sleeper whose time has
// come, earliest first (each resumes on its own executor). Destroying it destroys the coroutines
// still sleeping on it, unresumed, through their executors.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(time_point start = time_point(std::chrono::hours(1)));

  time_point now() const override;
  asio::awaitable<bool> sleepUntil(time_point when, std::stop_token stop = {}) override;

  void advance(duration d);
  // Sleepers waiting right now: lets a test advance only once the code under test sleeps.
  std::size_t sleeperCount() const;

 private:
  using Key = std::pair<time_point, std::uint64_t>;  // equal times wake in the order they slept

  mutable std::mutex mutex_;
  time_point now_;
  std::uint64_t nextId_ = 0;
  std::map<Key, std::shared_ptr<OneShot<bool>>> sleepers_;
};

}  // namespace tovi::runtime
