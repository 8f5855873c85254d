#pragma once
// A single-consumer stream that keeps only the newest values: the producer never blocks.
#include "tovi/runtime/one_shot.h"

#include <asio/awaitable.hpp>

#include <cassert>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace tovi::runtime {

template <class T>
class Stream;
template <class T>
class StreamSink;

// A new stream that buffers at most `keepNewest` values (at least 1): when it is full, a new
// value pushes out the oldest buffered one.
template <class T>
std::pair<StreamSink<T>, Stream<T>> makeStream(std::size_t keepNewest);

namespace detail {

template <class T>
struct StreamState {
  explicit StreamState(std::size_t n) : keepNewest(n < 1 ? 1 : n) {}

  // Hands `value` to the waiting consumer, else buffers it, dropping the oldest when full.
  bool push(T value) {
    std::shared_ptr<OneShot<std::optional<T>>> waiting;
    {
      std::lock_guard lock(mutex);
      if (finished || consumerGone) return false;
      if (!waiter) {
        if (buffer.size() >= keepNewest) buffer.pop_front();
        buffer.push_back(std::move(value));
        return true;
      }
      waiting = std::move(waiter);
    }
    waiting->resolve(std::move(value));
    return true;
  }

  void finish() {
    std::shared_ptr<OneShot<std::optional<T>>> waiting;
    {
      std::lock_guard lock(mutex);
      if (finished) return;
      finished = true;
      waiting = std::move(waiter);
    }
    if (waiting) waiting->resolve(std::nullopt);
  }

  std::mutex mutex;
  const std::size_t keepNewest;
  std::deque<T> buffer;
  bool finished = false;
  bool consumerGone = false;
  std::shared_ptr<OneShot<std::optional<T>>> waiter;  // set only while buffer is empty
  std::function<void()> onConsumerGone;
};

// Finishes the stream when the last copy of its sink goes, so a consumer never waits on a
// stream nobody can feed any more.
template <class T>
struct StreamProducer {
  explicit StreamProducer(std::shared_ptr<StreamState<T>> s) : state(std::move(s)) {}
  StreamProducer(const StreamProducer&) = delete;
  StreamProducer& operator=(const StreamProducer&) = delete;
  ~StreamProducer() { state->finish(); }
  std::shared_ptr<StreamState<T>> state;
};

}  // namespace detail

// The producer's end. Copies feed the same stream; the stream finishes when the last one goes.
// Every member may be called from any thread and returns without waiting for the consumer.
template <class T>
class StreamSink {
 public:
  // Offers a value; false when the stream is finished or its consumer is gone (value dropped).
  bool push(T value) const { return producer_->state->push(std::move(value)); }

  // Ends the stream: the consumer takes its buffered values, then next() yields nothing.
  void finish() const { producer_->state->finish(); }

  // True once the stream is finished or its consumer is gone; pushing is then pointless.
  bool isTerminated() const {
    std::lock_guard lock(producer_->state->mutex);
    return producer_->state->finished || producer_->state->consumerGone;
  }

  // Runs `fn` once when the consumer's Stream is destroyed (the subscriber stopped listening),
  // on the destroying thread; at once when that already happened.
  void onConsumerGone(std::function<void()> fn) const {
    auto& state = *producer_->state;
    {
      std::lock_guard lock(state.mutex);
      if (!state.consumerGone) {
        state.onConsumerGone = std::move(fn);
        return;
      }
    }
    fn();
  }

 private:
  friend std::pair<StreamSink<T>, Stream<T>> makeStream<T>(std::size_t);
  explicit StreamSink(std::shared_ptr<detail::StreamState<T>> state)
      : producer_(std::make_shared<detail::StreamProducer<T>>(std::move(state))) {}
  std::shared_ptr<detail::StreamProducer<T>> producer_;
};

// The consumer's end; there is exactly one. Destroying it drops what is buffered, turns away
// later pushes and runs the sink's onConsumerGone callback.
template <class T>
class Stream {
 public:
  Stream(Stream&&) noexcept = default;
  Stream& operator=(Stream&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Stream() { close(); }

  // The oldest buffered value, waiting for one when the buffer is empty; nothing once the stream
  // is finished and drained, or when `stop` is requested while waiting (the stream itself stays
  // open). One call at a time: the stream has a single consumer.
  asio::awaitable<std::optional<T>> next(std::stop_token stop = {}) {
    auto state = state_;
    std::shared_ptr<OneShot<std::optional<T>>> turn;
    std::optional<T> ready;
    {
      std::lock_guard lock(state->mutex);
      assert(!state->waiter && "a stream has a single consumer");
      if (!state->buffer.empty()) {
        ready.emplace(std::move(state->buffer.front()));
        state->buffer.pop_front();
      } else if (!state->finished && !stop.stop_requested()) {
        turn = std::make_shared<OneShot<std::optional<T>>>();
        state->waiter = turn;
      }
    }
    if (!turn) co_return ready;
    std::stop_callback onStop(stop, [state] {
      std::shared_ptr<OneShot<std::optional<T>>> waiting;
      {
        std::lock_guard lock(state->mutex);
        waiting = std::move(state->waiter);  // none: a value or the end is already on its way
      }
      if (waiting) waiting->resolve(std::nullopt);
    });
    co_return co_await OneShot<std::optional<T>>::wait(std::move(turn));
  }

 private:
  friend std::pair<StreamSink<T>, Stream<T>> makeStream<T>(std::size_t);
  explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}

  void close() {
    if (!state_) return;
    std::function<void()> gone;
    {
      std::lock_guard lock(state_->mutex);
      state_->consumerGone = true;
      state_->buffer.clear();
      gone = std::move(state_->onConsumerGone);
      state_->onConsumerGone = nullptr;
    }
    state_.reset();
    if (gone) gone();
  }

  std::shared_ptr<detail::StreamState<T>> state_;
};

template <class T>
std::pair<StreamSink<T>, Stream<T>> makeStream(std::size_t keepNewest) {
  auto state = std::make_shared<detail::StreamState<T>>(keepNewest);
  return {StreamSink<T>(state), Stream<T>(state)};
}

}  // namespace tovi::runtime
