#pragma once
// The one suspension point every primitive of the runtime is built on.
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tovi::runtime {

// A result that several parties may race to deliver and one coroutine awaits. The first
// `resolve()` wins and the others are dropped, so the waiter resumes exactly once, on its own
// executor, whichever threads deliver and whether delivery comes before or after the wait began.
// The mutex is held only to test and set the state, never while anything runs.
//
// Only those who may deliver own it (through std::shared_ptr) while the waiter is suspended:
// should all of them go without delivering (a clock destroyed with sleepers, a pool shut down
// under a pending timer), the suspended coroutine is destroyed with it instead of leaking in a
// cycle. So a waiter holds nothing but weak references to it across the wait.
template <class T>
class OneShot {
 public:
  OneShot() = default;
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;

  // Delivers `value` unless another call delivered first. True when this call won.
  bool resolve(T value) {
    std::unique_ptr<Waiter> waiter;
    {
      std::lock_guard lock(mutex_);
      if (resolved_) return false;
      resolved_ = true;
      if (!waiter_) {
        value_.emplace(std::move(value));
        return true;
      }
      waiter = std::move(waiter_);
    }
    waiter->complete(std::move(value));
    return true;
  }

  // Awaits the winning value, handing over the caller's reference. Call once per OneShot.
  // Returns at once when the value is already there; otherwise suspends and resumes through a
  // post to the caller's executor.
  static asio::awaitable<T> wait(std::shared_ptr<OneShot> self) {
    if (auto ready = self->take()) co_return std::move(*ready);
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
        [&self](auto handler) {
          const auto owner = std::move(self);  // from here on the deliverers own it
          owner->park(std::make_unique<WaiterFor<decltype(handler)>>(std::move(handler)));
        },
        asio::use_awaitable);
  }

 private:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void complete(T value) = 0;
  };

  // Holds the suspended coroutine's handler and keeps its executor busy until it resumes.
  template <class Handler>
  struct WaiterFor final : Waiter {
    explicit WaiterFor(Handler&& h)
        : handler(std::move(h)),
          work(asio::prefer(asio::get_associated_executor(handler),
                            asio::execution::outstanding_work.tracked)) {}
    void complete(T value) override {
      asio::post(work, [h = std::move(handler), v = std::move(value)]() mutable {
        std::move(h)(std::move(v));
      });
    }
    Handler handler;
    std::decay_t<decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                       asio::execution::outstanding_work.tracked))>
        work;
  };

  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    std::optional<T> out = std::move(value_);
    value_.reset();
    return out;
  }

  void park(std::unique_ptr<Waiter> waiter) {
    std::optional<T> ready;
    {
      std::lock_guard lock(mutex_);
      if (!value_) {
        waiter_ = std::move(waiter);
        return;
      }
      ready = std::move(value_);
      value_.reset();
    }
    waiter->complete(std::move(*ready));
  }

  std::mutex mutex_;
  bool resolved_ = false;
  std::optional<T> value_;
  std::unique_ptr<Waiter> waiter_;
};

}  // namespace tovi::runtime
