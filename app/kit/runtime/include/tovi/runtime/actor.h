#pragma once
// The base of every long-lived service: state touched only on the actor's own strand.
#include "tovi/runtime/pool.h"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tovi::runtime {

namespace detail {

template <class T>
struct AwaitableValue {
  using type = void;
  static constexpr bool isAwaitable = false;
};
template <class T>
struct AwaitableValue<asio::awaitable<T>> {
  using type = T;
  static constexpr bool isAwaitable = true;
};

// What hop() yields for `op`: T for an operation returning asio::awaitable<T>, else its result.
template <class A, class Op, class... Args>
using HopResult =
    std::conditional_t<AwaitableValue<std::invoke_result_t<Op&, A&, Args...>>::isAwaitable,
                       typename AwaitableValue<std::invoke_result_t<Op&, A&, Args...>>::type,
                       std::invoke_result_t<Op&, A&, Args...>>;

}  // namespace detail

// An actor owns a strand over a thread pool; its state is read and written only on that strand.
// Public operations hop onto the strand with onStrand() and take their arguments by value:
//
//   asio::awaitable<int> Counter::add(int n) { return onStrand(doAdd(n)); }
//   asio::awaitable<int> Counter::doAdd(int n) { co_return total_ += n; }   // on the strand
//
// An actor that others hold through std::shared_ptr hops with hop(), which also keeps it alive
// until the operation has ended:
//
//   asio::awaitable<void> Recorder::start() { return hop(shared_from_this(), &Recorder::doStart); }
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
  // Shares the strand of another actor: a part of it with operations of its own.
  explicit Actor(Strand strand) : strand_(std::move(strand)) {}
  ~Actor() = default;

  // Runs `op` on this actor's strand; the awaiting caller resumes on its own executor.
  template <class T>
  asio::awaitable<T> onStrand(asio::awaitable<T> op) const {
    return asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
  }

  // Runs `op(*self, args...)` on the strand of `self` and keeps `self` alive until it has ended;
  // the awaiting caller resumes on its own executor. `op` is a member function or a callable
  // taking the actor by reference, returning asio::awaitable<T> (awaited) or a plain value; the
  // arguments are moved into the operation before the hop.
  template <class A, class Op, class... Args>
  static asio::awaitable<detail::HopResult<A, Op, std::decay_t<Args>...>> hop(
      std::shared_ptr<A> self, Op op, Args&&... args) {
    const Strand strand = self->strand();
    return asio::co_spawn(strand,
                          kept<A, Op, std::decay_t<Args>...>(std::move(self), std::move(op),
                                                             std::forward<Args>(args)...),
                          asio::use_awaitable);
  }

 private:
  template <class A, class Op, class... Args>
  static asio::awaitable<detail::HopResult<A, Op, Args...>> kept(std::shared_ptr<A> self, Op op,
                                                                 Args... args) {
    using Result = std::invoke_result_t<Op&, A&, Args...>;
    if constexpr (detail::AwaitableValue<Result>::isAwaitable) {
      co_return co_await std::invoke(op, *self, std::move(args)...);
    } else {
      co_return std::invoke(op, *self, std::move(args)...);
    }
  }

  Strand strand_;
};

}  // namespace tovi::runtime
