#pragma once
// Calls of a fake asynchronous operation that a test completes by hand: each call records its
// arguments and suspends its caller until the test resolves it with a value or fails it with an
// error, in any order. Completions run on the caller's executor (posted), so a test drives them
// with io_context::poll().
//
// Destroy a fake before the io_context its callers ran on (declare the context first): dropping
// an unresolved call hands the suspended coroutine back to that context to be torn down.
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tovi::model::testing {

namespace detail {

// What a suspended coroutine is resumed with; `void` results carry an empty value.
template <class Result>
using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

// A suspended caller, type-erased and move-only.
template <class T>
class Completion {
 public:
  virtual ~Completion() = default;
  virtual void complete(std::exception_ptr error, T value) = 0;
};

template <class T, class Handler>
class HandlerCompletion final : public Completion<T> {
 public:
  explicit HandlerCompletion(Handler handler) : handler_(std::move(handler)) {}
  void complete(std::exception_ptr error, T value) override {
    auto executor = asio::get_associated_executor(handler_);
    asio::post(executor, [h = std::move(handler_), error, v = std::move(value)]() mutable {
      std::move(h)(error, std::move(v));
    });
  }

 private:
  Handler handler_;
};

// Suspends the calling coroutine and hands its completion to `park`, which keeps it until the
// value (or an error) is known.
//
// Temporaries with destructors stay out of co_await expressions here (named locals instead):
// GCC 12 can destroy such temporaries twice.
template <class T, class Park>
asio::awaitable<T> suspend(Park park) {
  auto initiate = [park = std::move(park)](auto handler) mutable {
    using Handler = decltype(handler);
    park(std::unique_ptr<Completion<T>>(new HandlerCompletion<T, Handler>(std::move(handler))));
  };
  T value =
      co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, T)>(
          std::move(initiate), asio::use_awaitable);
  co_return value;
}

}  // namespace detail

template <class Result, class... Args>
class FakeCalls {
 public:
  using Arguments = std::tuple<Args...>;
  using Value = detail::Stored<Result>;

  FakeCalls() = default;
  FakeCalls(const FakeCalls&) = delete;
  FakeCalls& operator=(const FakeCalls&) = delete;

  // Called by the fake: records the call and suspends until the test completes it.
  asio::awaitable<Result> operator()(Args... args) {
    auto arguments = std::make_shared<Arguments>(std::move(args)...);
    auto park = [this, arguments](std::unique_ptr<detail::Completion<Value>> c) {
      std::lock_guard lock(mutex_);
      calls_.push_back(Call{arguments, std::move(c)});
    };
    Value value = co_await detail::suspend<Value>(std::move(park));
    if constexpr (!std::is_void_v<Result>) co_return std::move(value);
  }

  // Calls received so far, completed or not.
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

  std::size_t pendingCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& c : calls_) n += c.completion ? 1 : 0;
    return n;
  }

  bool isPending(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return at(index).completion != nullptr;
  }

  // The arguments of call `index` (0 is the first call received).
  Arguments arguments(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return *at(index).arguments;
  }

  // Resumes call `index` with a result.
  void resolve(std::size_t index, Value value = Value{}) {
    take(index)->complete(nullptr, std::move(value));
  }

  // Resumes call `index` by throwing `error` in its caller.
  void fail(std::size_t index, std::exception_ptr error) {
    take(index)->complete(std::move(error), Value{});
  }

  template <class Error>
  requires std::is_base_of_v<std::exception, Error>
  void fail(std::size_t index, Error error) {
    fail(index, std::make_exception_ptr(std::move(error)));
  }

 private:
  struct Call {
    std::shared_ptr<Arguments> arguments;
    std::unique_ptr<detail::Completion<Value>> completion;  // null once completed
  };

  const Call& at(std::size_t index) const {
    if (index >= calls_.size()) throw std::out_of_range("no such call");
    return calls_[index];
  }

  std::unique_ptr<detail::Completion<Value>> take(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= calls_.size()) throw std::out_of_range("no such call");
    if (!calls_[index].completion) throw std::logic_error("call already completed");
    return std::move(calls_[index].completion);
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace tovi::model::testing
