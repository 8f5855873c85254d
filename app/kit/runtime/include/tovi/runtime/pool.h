#pragma once
// The process's shared thread pool and the strand type of its actors.
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

namespace tovi::runtime {

using PoolExecutor = asio::thread_pool::executor_type;
using Strand = asio::strand<PoolExecutor>;

// The one thread pool of the process, made on first use with a thread per core (at least four).
// Every actor's strand and every unbound task runs on it. Tests may make pools of their own.
asio::thread_pool& processPool();

}  // namespace tovi::runtime
