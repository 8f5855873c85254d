#pragma once
// libatspi runs on one GLib main-loop thread of its own; every accessibility call is made there.
#include "tovi/runtime/one_shot.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace tovi::atspi {

// The thread that owns the connection to the accessibility bus. Work posted here runs one item
// at a time in the order posted, so two reads never overlap. Calls into other applications time
// out after 50 ms each.
class AtspiThread {
 public:
  // The one thread of the process, started on first use.
  static AtspiThread& shared();

  AtspiThread();
  ~AtspiThread();
  AtspiThread(const AtspiThread&) = delete;
  AtspiThread& operator=(const AtspiThread&) = delete;

  // Whether the accessibility bus could be reached when the thread started.
  bool connected() const noexcept { return connected_; }
  bool isCurrent() const noexcept { return std::this_thread::get_id() == thread_.get_id(); }

  // Queues `work` from any thread.
  void post(std::function<void()> work);

  // Runs `fn()` on the thread and yields its result; the caller resumes on its own executor.
  template <class F>
  auto run(F fn) -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      auto done = std::make_shared<runtime::OneShot<bool>>();
      post([fn = std::move(fn), done]() mutable {
        fn();
        done->resolve(true);
      });
      co_await runtime::OneShot<bool>::wait(std::move(done));
    } else {
      auto done = std::make_shared<runtime::OneShot<R>>();
      post([fn = std::move(fn), done]() mutable { done->resolve(fn()); });
      co_return co_await runtime::OneShot<R>::wait(std::move(done));
    }
  }

  // Runs `fn()` on the thread and blocks the calling thread for at most `limit`: nothing when
  // the thread did not get it done in time (it still runs, later, and its result is dropped).
  // On the thread itself it runs at once.
  template <class F>
  auto runWithin(std::chrono::milliseconds limit, F fn) -> std::optional<std::invoke_result_t<F&>>;

  // The per-call timeout into other applications.
  static constexpr int kCallTimeoutMs = 50;

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
  bool connected_ = false;
  std::thread thread_;
};

}  // namespace tovi::atspi

#include <future>

template <class F>
auto tovi::atspi::AtspiThread::runWithin(std::chrono::milliseconds limit, F fn)
    -> std::optional<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  if (isCurrent()) return fn();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  post([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}
