/*
 * Built once on first call, with at least four threads even when the core count reads as 0.
 */
#include "tovi/runtime/pool.h"

#include <algorithm>
#include <thread>

namespace tovi::runtime {

asio::thread_pool& processPool() {
  static asio::thread_pool pool(std::max<std::size_t>(4, std::thread::hardware_concurrency()));
  return pool;
}

}  // namespace tovi::runtime
