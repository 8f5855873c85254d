#include "tovi/context/system_activity.h"

#include <asio/post.hpp>

namespace tovi::context {

struct SystemActivityMonitor::State {
  bool started = false;
  std::set<session::InactiveReason> reasons;
};

SystemActivityMonitor::SystemActivityMonitor(std::shared_ptr<session::SessionSource> source)
    : SystemActivityMonitor(std::move(source), runtime::makeStream<bool>(16)) {}

SystemActivityMonitor::SystemActivityMonitor(
    std::shared_ptr<session::SessionSource> source,
    std::pair<runtime::StreamSink<bool>, runtime::Stream<bool>> changes)
    : source_(std::move(source)),
      state_(std::make_shared<State>()),
      sink_(std::move(changes.first)),
      changes_(std::move(changes.second)) {}

SystemActivityMonitor::~SystemActivityMonitor() { sink_.finish(); }

asio::awaitable<bool> SystemActivityMonitor::start() { return onStrand(doStart()); }
asio::awaitable<void> SystemActivityMonitor::stop() { return onStrand(doStop()); }

asio::awaitable<bool> SystemActivityMonitor::doStart() {
  if (!state_->started) {
    state_->started = true;
    std::weak_ptr<State> weak = state_;
    std::function<void(session::SessionChange)> onChange = [this,
                                                            weak](session::SessionChange change) {
      asio::post(strand(), [this, weak, change] {
        if (weak.lock()) apply(change);
      });
    };
    const auto present = co_await source_->start(std::move(onChange));
    for (auto reason : present) state_->reasons.insert(reason);
  }
  co_return state_->reasons.empty();
}

asio::awaitable<void> SystemActivityMonitor::doStop() {
  const bool wasStarted = std::exchange(state_->started, false);
  if (wasStarted) co_await source_->stop();
  sink_.finish();
}

void SystemActivityMonitor::apply(session::SessionChange change) {
  if (!state_->started) return;
  const bool wasEmpty = state_->reasons.empty();
  if (change.ended)
    state_->reasons.erase(change.reason);
  else
    state_->reasons.insert(change.reason);
  const bool isEmpty = state_->reasons.empty();
  if (isEmpty != wasEmpty) sink_.push(isEmpty);
}

}  // namespace tovi::context
