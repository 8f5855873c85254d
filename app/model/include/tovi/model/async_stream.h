#pragma once
#include <asio/awaitable.hpp>
#include <optional>

namespace tovi::model {

// An asynchronous sequence of values with a single consumer. Destroying the stream ends the
// subscription at its source.
template <class T>
class AsyncStream {
 public:
  virtual ~AsyncStream() = default;

  // The next value, or none once the stream has finished (after every buffered value).
  virtual asio::awaitable<std::optional<T>> next() = 0;
};

}  // namespace tovi::model
