#pragma once
// Driving the recognizer's coroutines in tests.
#include <gtest/gtest.h>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <future>

namespace tovi::text::test {

// A bound that only fails a broken test instead of hanging it; never a timing check.
inline constexpr std::chrono::seconds kGiveUp{120};

template <class T>
T run(asio::awaitable<T> op) {
  // Never destroyed: a recognizer's strand may still be letting go of its executor when the
  // last test returns and the process exits.
  static asio::thread_pool* pool = new asio::thread_pool(2);
  auto future = asio::co_spawn(*pool, std::move(op), asio::use_future);
  if (future.wait_for(kGiveUp) != std::future_status::ready) {
    ADD_FAILURE() << "coroutine did not finish";
    std::abort();
  }
  return future.get();
}

}  // namespace tovi::text::test
