#include "tovi/runtime/async_lock.h"

namespace tovi::runtime {

AsyncLock::Guard& AsyncLock::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    unlock();
    lock_ = std::exchange(other.lock_, nullptr);
  }
  return *this;
}

void AsyncLock::Guard::unlock() {
  if (auto* lock = std::exchange(lock_, nullptr)) lock->release();
}

asio::awaitable<AsyncLock::Guard> AsyncLock::lock() {
  std::shared_ptr<OneShot<Guard>> turn;
  {
    std::lock_guard lock(mutex_);
    if (!busy_) {
      busy_ = true;
    } else {
      turn = std::make_shared<OneShot<Guard>>();
      waiters_.push_back(turn);
    }
  }
  if (!turn) co_return Guard(this);
  co_return co_await OneShot<Guard>::wait(std::move(turn));
}

void AsyncLock::release() {
  std::shared_ptr<OneShot<Guard>> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      busy_ = false;
      return;
    }
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  // Still busy: the lock passes straight to the first waiter. Should its coroutine be destroyed
  // before it runs, the guard goes with it and the lock moves on to the next waiter.
  next->resolve(Guard(this));
}

bool AsyncLock::isLocked() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

std::size_t AsyncLock::waiterCount() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace tovi::runtime
