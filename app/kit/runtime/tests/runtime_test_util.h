#pragma once
// Helpers for the runtime's tests: driving coroutines to completion and waiting for a condition.
#include <gtest/gtest.h>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "tovi/runtime/stream.h"

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace tovi::runtime::test {

// A bound for waits that only fails a broken test instead of hanging it; never a timing check.
inline constexpr std::chrono::seconds kGiveUp{60};

// Runs `op` on `executor` and blocks the calling thread until it has finished.
template <class Executor, class T>
T runOn(const Executor& executor, asio::awaitable<T> op) {
  auto future = asio::co_spawn(executor, std::move(op), asio::use_future);
  if (future.wait_for(kGiveUp) != std::future_status::ready) {
    ADD_FAILURE() << "coroutine did not finish";
    std::abort();
  }
  return future.get();
}

// Polls `condition` with short pauses until it holds; fails the test when it never does.
template <class Condition>
bool eventually(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      ADD_FAILURE() << "condition never held";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs every handler of a single-threaded context that is ready now, including those they post.
inline void drain(asio::io_context& io) {
  io.restart();
  io.poll();
}

// Reads `stream` to its end.
template <class T>
asio::awaitable<std::vector<T>> collect(Stream<T>& stream) {
  std::vector<T> seen;
  while (auto value = co_await stream.next()) seen.push_back(std::move(*value));
  co_return seen;
}

}  // namespace tovi::runtime::test
