#pragma once
// The latest value of a state and a stream of its changes for every subscriber.
#include "tovi/runtime/stream.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tovi::runtime {

// Holds the current value of a state (a recorder status, say) and hands each subscriber its own
// keep-newest stream. A new stream starts with the current value and then carries every later
// published value: subscribing and publishing take the same lock, so no value falls between the
// first one and the rest, and none comes twice. A subscriber that falls behind sees only the
// newest values. Destroying a subscriber's stream unsubscribes it. Any thread may publish,
// subscribe or read; none of them waits for a subscriber.
template <class T>
class StatusBroadcast {
 public:
  explicit StatusBroadcast(T initial, std::size_t keepNewest = 1)
      : shared_(std::make_shared<Shared>(std::move(initial), keepNewest)) {}
  StatusBroadcast(const StatusBroadcast&) = delete;
  StatusBroadcast& operator=(const StatusBroadcast&) = delete;

  // Subscribers' streams end after their buffered values.
  ~StatusBroadcast() {
    std::lock_guard lock(shared_->mutex);
    for (auto& [id, sink] : shared_->subscribers) sink.finish();
    shared_->subscribers.clear();
  }

  T value() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->latest;
  }

  void publish(T value) {
    std::lock_guard lock(shared_->mutex);
    shared_->latest = std::move(value);
    for (auto& [id, sink] : shared_->subscribers) sink.push(shared_->latest);
  }

  Stream<T> subscribe() {
    auto [sink, stream] = makeStream<T>(shared_->keepNewest);
    std::lock_guard lock(shared_->mutex);
    const std::uint64_t id = shared_->nextId++;
    sink.push(shared_->latest);
    sink.onConsumerGone([weak = std::weak_ptr<Shared>(shared_), id] {
      if (auto shared = weak.lock()) {
        std::lock_guard lock(shared->mutex);
        shared->subscribers.erase(id);
      }
    });
    shared_->subscribers.emplace(id, std::move(sink));
    return std::move(stream);
  }

  std::size_t subscriberCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->subscribers.size();
  }

 private:
  struct Shared {
    Shared(T initial, std::size_t n) : latest(std::move(initial)), keepNewest(n) {}
    std::mutex mutex;  // order: this one, then a stream's own
    T latest;
    const std::size_t keepNewest;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, StreamSink<T>> subscribers;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace tovi::runtime
