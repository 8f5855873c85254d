#pragma once
// Driving the recognizer's coroutines and listening to its log in tests.
#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace tovi::text::test {

// A bound that only fails a broken test instead of hanging it; never a timing check.
inline constexpr std::chrono::seconds kGiveUp{120};

template <class T>
T run(asio::awaitable<T> op) {
  static asio::thread_pool pool(2);
  auto future = asio::co_spawn(pool, std::move(op), asio::use_future);
  if (future.wait_for(kGiveUp) != std::future_status::ready) {
    ADD_FAILURE() << "coroutine did not finish";
    std::abort();
  }
  return future.get();
}

// Collects the messages of one logging category while it lives.
class LogCapture {
 public:
  explicit LogCapture(const char* category) : category_(category) {
    std::lock_guard lock(mutex());
    current() = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() {
    std::lock_guard lock(mutex());
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }

  struct Message {
    QtMsgType type;
    QString text;
  };
  std::vector<Message> messages() const {
    std::lock_guard lock(mutex());
    return messages_;
  }
  int count(const QString& part) const {
    int n = 0;
    for (const auto& m : messages()) n += m.text.contains(part) ? 1 : 0;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex());
    messages_.clear();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static LogCapture*& current() {
    static LogCapture* c = nullptr;
    return c;
  }
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::lock_guard lock(mutex());
    LogCapture* self = current();
    if (self && context.category && QString::fromUtf8(context.category) == QString::fromUtf8(self->category_)) {
      self->messages_.push_back({type, text});
    }
  }

  const char* category_;
  QtMessageHandler previous_ = nullptr;
  std::vector<Message> messages_;
};

}  // namespace tovi::text::test
