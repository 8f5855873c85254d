#pragma once
// Doubles and helpers for the memory service's tests: a recorder, a frame source and a reducer
// that record their calls and can hold a call until the test lets it go, and a way to drive
// coroutines from a test.
#include <gtest/gtest.h>
#include <tovi/app/core/engine.h>

#include <QtCore/QtGlobal>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tovi/live/engine_adapter.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/runtime/one_shot.h"
#include "tovi/runtime/pool.h"
#include "tovi/runtime/stream.h"

namespace tovi::live::test {

inline constexpr std::chrono::seconds kGiveUp{60};

template <class T>
T run(asio::awaitable<T> op) {
  auto future = asio::co_spawn(runtime::processPool(), std::move(op), asio::use_future);
  if (future.wait_for(kGiveUp) != std::future_status::ready) {
    ADD_FAILURE() << "coroutine did not finish";
    std::abort();
  }
  return future.get();
}

template <class T>
std::future<T> start(asio::awaitable<T> op) {
  return asio::co_spawn(runtime::processPool(), std::move(op), asio::use_future);
}

template <class Condition>
bool eventually(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

template <class F>
bool isReady(const std::future<F>& f) {
  return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

// A gate a double waits at until the test opens it.
class Gate {
 public:
  asio::awaitable<void> pass() {
    std::shared_ptr<runtime::OneShot<bool>> turn;
    {
      std::lock_guard lock(mutex_);
      ++arrived_;
      if (open_) co_return;
      turn = std::make_shared<runtime::OneShot<bool>>();
      waiting_.push_back(turn);
    }
    co_await runtime::OneShot<bool>::wait(std::move(turn));
  }
  void open() {
    std::vector<std::shared_ptr<runtime::OneShot<bool>>> waiting;
    {
      std::lock_guard lock(mutex_);
      open_ = true;
      waiting.swap(waiting_);
    }
    for (auto& w : waiting) w->resolve(true);
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  // Lets the one oldest waiter through and keeps the gate closed.
  bool releaseOne() {
    std::shared_ptr<runtime::OneShot<bool>> first;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) return false;
      first = waiting_.front();
      waiting_.erase(waiting_.begin());
    }
    first->resolve(true);
    return true;
  }
  int arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  mutable std::mutex mutex_;
  bool open_ = true;
  int arrived_ = 0;
  std::vector<std::shared_ptr<runtime::OneShot<bool>>> waiting_;

 public:
  explicit Gate(bool open = true) : open_(open) {}
};

// A solid picture of the given size.
inline model::MemoryImage picture(int width, int height, char fill = 0x40) {
  model::MemoryImage image;
  image.width = width;
  image.height = height;
  image.bytesPerLine = width * 4;
  image.pixels = QByteArray(static_cast<qsizetype>(width) * height * 4, fill);
  return image;
}

class FakeRecorder final : public Recorder {
 public:
  FakeRecorder() {
    auto [sink, stream] = runtime::makeStream<RecorderState>(16);
    sink_.emplace(std::move(sink));
    states_.emplace(std::move(stream));
    publish();
  }

  bool permitted = true;
  Gate* pauseGate = nullptr;
  std::map<std::int64_t, model::MemoryImage> previews;

  runtime::Stream<RecorderState> takeStates() override { return std::move(*states_); }
  asio::awaitable<RecorderState> currentState() override {
    std::lock_guard lock(mutex_);
    co_return state_;
  }
  asio::awaitable<void> start() override {
    note("start");
    set(permitted ? model::RecorderStatus::recording() : model::RecorderStatus::needsPermission());
    co_return;
  }
  asio::awaitable<void> apply(RecorderConfiguration configuration) override {
    note("apply");
    std::lock_guard lock(mutex_);
    configurations.push_back(configuration);
    co_return;
  }
  asio::awaitable<void> stop() override {
    note("stop");
    set(model::RecorderStatus::stopped());
    sink_->finish();
    co_return;
  }
  asio::awaitable<void> pause(std::optional<QDateTime> until) override {
    note("pause");
    if (pauseGate) co_await pauseGate->pass();
    {
      std::lock_guard lock(mutex_);
      pauses.push_back(until);
    }
    if (status().kind() != model::RecorderStatus::Kind::stopped)
      set(model::RecorderStatus::paused(until));
    co_return;
  }
  asio::awaitable<void> resume() override {
    note("resume");
    if (status().kind() == model::RecorderStatus::Kind::paused)
      set(model::RecorderStatus::recording());
    co_return;
  }
  asio::awaitable<void> discardPending(model::DateRange range) override {
    note("discard");
    std::lock_guard lock(mutex_);
    discarded.push_back(range);
    co_return;
  }
  asio::awaitable<void> finishOpenSegment() override {
    note("finishOpenSegment");
    co_return;
  }
  asio::awaitable<std::optional<model::MemoryImage>> recentFrame(std::int64_t id) override {
    note("recentFrame");
    std::lock_guard lock(mutex_);
    const auto it = previews.find(id);
    if (it == previews.end()) co_return std::nullopt;
    co_return it->second;
  }
  asio::awaitable<std::optional<PreviewFrame>> latestFrame() override {
    std::lock_guard lock(mutex_);
    if (previews.empty()) co_return std::nullopt;
    co_return PreviewFrame{previews.rbegin()->first, previews.rbegin()->second};
  }

  model::RecorderStatus status() const {
    std::lock_guard lock(mutex_);
    return state_.status;
  }
  void stopByItself() { set(model::RecorderStatus::stopped()); }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<RecorderConfiguration> configurations;
  std::vector<std::optional<QDateTime>> pauses;
  std::vector<model::DateRange> discarded;
  std::shared_ptr<EngineAdapter> adapter;

 private:
  void note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  void set(model::RecorderStatus status) {
    {
      std::lock_guard lock(mutex_);
      state_.status = std::move(status);
    }
    publish();
  }
  void publish() {
    RecorderState copy;
    {
      std::lock_guard lock(mutex_);
      copy = state_;
    }
    sink_->push(copy);
  }

  mutable std::mutex mutex_;
  RecorderState state_;
  std::vector<std::string> calls_;
  std::optional<runtime::StreamSink<RecorderState>> sink_;
  std::optional<runtime::Stream<RecorderState>> states_;
};

// Builds FakeRecorders and keeps every one it built.
struct RecorderMaker {
  std::mutex mutex;
  std::vector<std::shared_ptr<FakeRecorder>> built;
  bool permitted = true;

  RecorderFactory factory() {
    return [this](const QString&, std::shared_ptr<EngineAdapter> adapter,
                  const RecorderConfiguration& configuration) {
      auto recorder = std::make_shared<FakeRecorder>();
      recorder->permitted = permitted;
      recorder->adapter = std::move(adapter);
      recorder->configurations.push_back(configuration);
      std::lock_guard lock(mutex);
      built.push_back(recorder);
      return std::shared_ptr<Recorder>(recorder);
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return built.size();
  }
  std::shared_ptr<FakeRecorder> last() {
    std::lock_guard lock(mutex);
    return built.empty() ? nullptr : built.back();
  }
};

class FakeFrameSource final : public FrameSource {
 public:
  Gate gate{true};
  std::atomic<int> reads{0};
  std::atomic<int> invalidations{0};
  std::mutex mutex;
  std::vector<std::pair<QString, std::int64_t>> asked;  // file and time of every read

  asio::awaitable<model::MemoryImage> image(QString path, std::int64_t pts,
                                            std::int64_t maxPixelSize) override {
    ++reads;
    {
      std::lock_guard lock(mutex);
      asked.emplace_back(path, pts);
    }
    co_await gate.pass();
    const int side = static_cast<int>(std::max<std::int64_t>(maxPixelSize, 32));
    co_return picture(side, side * 9 / 16);
  }
  asio::awaitable<void> invalidate() override {
    ++invalidations;
    co_return;
  }
};

}  // namespace tovi::live::test

// (In the engine's namespace, where the operations' record types are found.)
namespace tovi::app::test {

// The engine behind a service, passing every operation on and counting the moment reads.
class CountingEngine final : public EngineProtocol {
 public:
  explicit CountingEngine(std::shared_ptr<EngineProtocol> inner) : inner_(std::move(inner)) {}
  std::atomic<int> momentReads{0};

#define TOVI_TEST_ARG_NAME(T, engine, iface) iface
#define TOVI_TEST_FORWARD(name, iface, R, throws)                               \
  R iface(TOVI_APP_PARAMS(name)) override {                                     \
    if constexpr (std::string_view(#iface) == "moment") ++momentReads;          \
    return inner_->iface(TOVI_FFI_ARGS_##name(TOVI_TEST_ARG_NAME, TOVI_COMMA)); \
  }
  TOVI_FFI_OPERATIONS(TOVI_TEST_FORWARD)
#undef TOVI_TEST_FORWARD
#undef TOVI_TEST_ARG_NAME

 private:
  std::shared_ptr<EngineProtocol> inner_;
};

}  // namespace tovi::app::test

namespace tovi::live::test {

using app::test::CountingEngine;

class FakeReducer final : public SegmentReducer {
 public:
  Gate gate{true};
  std::mutex mutex;
  std::vector<QString> reduced;
  std::set<QString> failing;
  std::int64_t newSize = 1000;

  asio::awaitable<std::int64_t> reduce(QString path, std::stop_token stop) override {
    {
      std::lock_guard lock(mutex);
      reduced.push_back(path);
    }
    co_await gate.pass();
    if (stop.stop_requested()) throw OperationCancelled();
    if (failing.count(path)) throw std::runtime_error("cannot re-encode");
    co_return newSize;
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return reduced.size();
  }
};

}  // namespace tovi::live::test
