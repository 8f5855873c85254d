#pragma once
// A cancellable piece of asynchronous work of a view model, on the view model's executor.
//
// Cancellation is cooperative: cancel() requests a stop that sleeps on a Clock honour at once,
// and the work checks its stop token after every suspension. Others can await the end of a
// task, however it ended (finished, cancelled, or destroyed unresumed). A failure the work lets
// escape ends the task and is logged.
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include "tovi/runtime/one_shot.h"
#include "tovi/ui/common/failure_log.h"

namespace tovi::ui {

class UiTask {
 public:
  UiTask() = default;

  // Runs `work(stop)` on `executor`; `work` is a coroutine taking the task's stop token.
  template <class Executor, class Work>
  static UiTask spawn(const Executor& executor, Work work) {
    UiTask task;
    task.state_ = std::make_shared<State>();
    asio::co_spawn(executor, run(task.state_, std::move(work)), asio::detached);
    return task;
  }

  explicit operator bool() const { return state_ != nullptr; }
  void cancel() const {
    if (state_) state_->stop.request_stop();
  }
  bool isFinished() const { return !state_ || state_->finished; }

  // Completes when the task has ended; at once for a task that has, or for no task.
  asio::awaitable<void> ended() const {
    if (isFinished()) co_return;
    auto shot = std::make_shared<runtime::OneShot<bool>>();
    state_->waiters.push_back(shot);
    co_await runtime::OneShot<bool>::wait(std::move(shot));
  }

 private:
  struct State {
    std::stop_source stop;
    bool finished = false;
    std::vector<std::shared_ptr<runtime::OneShot<bool>>> waiters;

    void finish() {
      if (finished) return;
      finished = true;
      auto waiting = std::move(waiters);
      for (auto& w : waiting) w->resolve(true);
    }
  };

  // Marks the task ended also when its frame is destroyed without running to its end.
  struct EndGuard {
    std::shared_ptr<State> state;
    ~EndGuard() { state->finish(); }
  };

  template <class Work>
  static asio::awaitable<void> run(std::shared_ptr<State> state, Work work) {
    EndGuard guard{state};
    try {
      co_await work(state->stop.get_token());
    } catch (...) {
      // The work handles its own failures; one that escapes ends the task and is logged.
      static const log::Category kLog{"ViewModel"};
      logFailure(kLog, "A view model's task", std::current_exception());
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace tovi::ui
