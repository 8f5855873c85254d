#pragma once
// A first-in, first-out lock for coroutines, held across suspensions.
#include "tovi/runtime/one_shot.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace tovi::runtime {

// A busy flag and a queue of waiters. `co_await lock()` returns at once when the lock is free;
// otherwise the caller waits in line. Releasing hands ownership straight to the first waiter
// (the flag stays set), so nobody arriving meanwhile can jump the queue. Waiters resume on their
// own executors. Unlike a std::mutex it may be held across `co_await`.
class AsyncLock {
 public:
  // Ownership of the lock; releases it when destroyed (or at unlock()).
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept;
    ~Guard() { unlock(); }
    void unlock();
    bool ownsLock() const noexcept { return lock_ != nullptr; }
    explicit operator bool() const noexcept { return ownsLock(); }

   private:
    friend class AsyncLock;
    explicit Guard(AsyncLock* lock) noexcept : lock_(lock) {}
    AsyncLock* lock_ = nullptr;
  };

  AsyncLock() = default;
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;
  // Guards must not outlive the lock. Coroutines still waiting for it are destroyed unresumed.
  ~AsyncLock() = default;

  asio::awaitable<Guard> lock();

  bool isLocked() const;
  std::size_t waiterCount() const;

 private:
  void release();

  mutable std::mutex mutex_;
  bool busy_ = false;
  std::deque<std::shared_ptr<OneShot<Guard>>> waiters_;
};

}  // namespace tovi::runtime
