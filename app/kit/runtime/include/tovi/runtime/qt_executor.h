#pragma once
// The Qt main thread as an Asio executor, for view-model coroutines.
#include <asio/execution.hpp>
#include <asio/execution_context.hpp>

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace tovi::runtime {

class QtExecutor;

// Runs work on the Qt thread that made it (the main thread, in the application) through its
// event loop. Make one, on that thread, and hand its executor to the view models:
//
//   QtContext mainThread;
//   asio::co_spawn(mainThread.get_executor(), model.load(), asio::detached);
//
// A coroutine spawned there awaits services like any other and resumes on the main thread.
// Destroy it on its own thread; work still queued then is dropped unrun.
class QtContext : public asio::execution_context {
 public:
  using executor_type = QtExecutor;

  QtContext();
  ~QtContext();
  QtContext(const QtContext&) = delete;
  QtContext& operator=(const QtContext&) = delete;

  executor_type get_executor() noexcept;
  bool runningInThisThread() const noexcept { return QThread::currentThread() == thread_; }

  // Queues `f` to run on the context's thread, from any thread.
  template <class F>
  void post(F&& f) {
    // Qt hands the work over with locks of its own that ThreadSanitizer cannot see; this release
    // and the acquire before running pair the two threads up for it.
    handOver_.fetch_add(1, std::memory_order_release);
    QMetaObject::invokeMethod(
        receiver_.get(),
        [this, fn = std::decay_t<F>(std::forward<F>(f))]() mutable {
          handOver_.load(std::memory_order_acquire);
          std::move(fn)();
        },
        Qt::QueuedConnection);
  }

 private:
  QThread* thread_;
  std::unique_ptr<QObject> receiver_;
  std::atomic<std::uint64_t> handOver_{0};
};

// The executor of a QtContext. With blocking.possibly (asio::dispatch) work already on the
// context's thread runs at once; otherwise, and always with blocking.never (asio::post), it is
// queued to the event loop.
class QtExecutor {
 public:
  explicit QtExecutor(QtContext& context) noexcept : context_(&context) {}

  asio::execution_context& query(asio::execution::context_t) const noexcept { return *context_; }
  asio::execution::blocking_t query(asio::execution::blocking_t) const noexcept {
    return mayRunInline_ ? asio::execution::blocking_t(asio::execution::blocking.possibly)
                         : asio::execution::blocking_t(asio::execution::blocking.never);
  }
  QtExecutor require(asio::execution::blocking_t::never_t) const noexcept { return QtExecutor(*context_, false); }
  QtExecutor require(asio::execution::blocking_t::possibly_t) const noexcept { return QtExecutor(*context_, true); }

  template <class F>
  void execute(F&& f) const {
    if (mayRunInline_ && context_->runningInThisThread()) {
      std::decay_t<F>(std::forward<F>(f))();
      return;
    }
    context_->post(std::forward<F>(f));
  }

  bool running_in_this_thread() const noexcept { return context_->runningInThisThread(); }

  friend bool operator==(const QtExecutor& a, const QtExecutor& b) noexcept {
    return a.context_ == b.context_ && a.mayRunInline_ == b.mayRunInline_;
  }
  friend bool operator!=(const QtExecutor& a, const QtExecutor& b) noexcept { return !(a == b); }

 private:
  QtExecutor(QtContext& context, bool mayRunInline) noexcept : context_(&context), mayRunInline_(mayRunInline) {}
  QtContext* context_;
  bool mayRunInline_ = false;
};

inline QtContext::executor_type QtContext::get_executor() noexcept { return QtExecutor(*this); }

}  // namespace tovi::runtime
