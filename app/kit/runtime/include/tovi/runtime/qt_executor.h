#pragma once
// The Qt main thread as an Asio executor, for view-model coroutines.
#include <asio/execution.hpp>
#include <asio/execution_context.hpp>

#include <QObject>
#include <QThread>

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
// Destroy it on its own thread, before the QCoreApplication; work still queued then is dropped
// unrun.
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
    postWork(std::make_unique<WorkFor<std::decay_t<F>>>(std::forward<F>(f)));
  }

  struct Work {
    virtual ~Work() = default;
    virtual void run() = 0;
  };

 private:
  template <class F>
  struct WorkFor final : Work {
    explicit WorkFor(F&& f) : fn(std::move(f)) {}
    explicit WorkFor(const F& f) : fn(f) {}
    void run() override { std::move(fn)(); }
    F fn;
  };

  void postWork(std::unique_ptr<Work> work);

  QThread* thread_;
  std::unique_ptr<QObject> receiver_;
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
  QtExecutor require(asio::execution::blocking_t::never_t) const noexcept {
    return QtExecutor(*context_, false);
  }
  QtExecutor require(asio::execution::blocking_t::possibly_t) const noexcept {
    return QtExecutor(*context_, true);
  }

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
  QtExecutor(QtContext& context, bool mayRunInline) noexcept
      : context_(&context), mayRunInline_(mayRunInline) {}
  QtContext* context_;
  bool mayRunInline_ = false;
};

inline QtContext::executor_type QtContext::get_executor() noexcept { return QtExecutor(*this); }

}  // namespace tovi::runtime
