#pragma once
// Helpers of the recording tests: driving a coroutine to its end on the process pool and waiting
// for a condition, each bounded so that a broken test fails instead of hanging.
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "tovi/runtime/pool.h"

namespace tovi::recording::test {

template <class T>
T run(asio::awaitable<T> op) {
  auto f = asio::co_spawn(runtime::processPool(), std::move(op), asio::use_future);
  if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) std::abort();
  return f.get();
}

template <class C>
bool eventually(C condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tovi::recording::test
