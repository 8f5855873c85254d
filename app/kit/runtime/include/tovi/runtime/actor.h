#pragma once
// The base of every long-lived service: state touched only on the actor's own strand.
#include "tovi/runtime/pool.h"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

namespace tovi::runtime {

// An actor owns a strand over a thread pool; its state is read and written only on that strand.
// Public operations hop onto the strand with onStrand() and take their arguments by value:
//
//   asio::awaitable<int> Counter::add(int n) { return onStrand(doAdd(n)); }
//   asio::awaitable<int> Counter::doAdd(int n) { co_return total_ += n; }   // on the strand
//
// A call into another actor is `co_await other.op(...)` (or, for an operation that does not hop
// by itself, `co_await asio::co_spawn(other.strand(), op, asio::use_awaitable)`); either way the
// caller resumes on its own executor, so after the `co_await` it is back on its own strand.
// Results must be default-constructible (co_spawn needs one for its failure path). After every
// `co_await` an actor re-checks the state it relies on: other operations may have run meanwhile.
class Actor {
 public:
  Actor(const Actor&) = delete;
  Actor& operator=(const Actor&) = delete;

  const Strand& strand() const noexcept { return strand_; }
  // True on a thread that is running this actor's strand right now.
  bool isCurrent() const noexcept { return strand_.running_in_this_thread(); }

 protected:
  explicit Actor(asio::thread_pool& pool = processPool()) : strand_(asio::make_strand(pool)) {}
  ~Actor() = default;

  // Runs `op` on this actor's strand; the awaiting caller resumes on its own executor.
  template <class T>
  asio::awaitable<T> onStrand(asio::awaitable<T> op) const {
    return asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
  }

 private:
  Strand strand_;
};

}  // namespace tovi::runtime
