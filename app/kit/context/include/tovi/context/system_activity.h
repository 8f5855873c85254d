#pragma once
// Whether the desktop session is in a state in which recording makes sense.
#include "tovi/runtime/actor.h"
#include "tovi/runtime/stream.h"
#include "tovi/session/desktop_session.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <set>

namespace tovi::context {

// Collects the reasons for which the session counts as inactive (sleep, display sleep, lock,
// another session in front, screen saver) and reports only the overall answer: active when no
// reason is present. Each change of that answer goes on `changes()` (true = active), which keeps
// the newest 16 undelivered values.
class SystemActivityMonitor : public runtime::Actor {
 public:
  explicit SystemActivityMonitor(std::shared_ptr<session::SessionSource> source);
  // Destroy it once stop() has returned (or before start()).
  ~SystemActivityMonitor();

  // Starts watching (once; later calls install nothing) and yields whether the session is
  // active now. Reasons present at the start are taken silently.
  asio::awaitable<bool> start();

  // Stops watching and finishes the change stream, so its consumer ends after what is buffered.
  asio::awaitable<void> stop();

  // The one consumer's end of the changes.
  runtime::Stream<bool>& changes() { return changes_; }

 private:
  struct State;
  SystemActivityMonitor(std::shared_ptr<session::SessionSource> source,
                        std::pair<runtime::StreamSink<bool>, runtime::Stream<bool>> changes);
  asio::awaitable<bool> doStart();
  asio::awaitable<void> doStop();
  void apply(session::SessionChange change);  // on the strand

  std::shared_ptr<session::SessionSource> source_;
  std::shared_ptr<State> state_;
  runtime::StreamSink<bool> sink_;
  runtime::Stream<bool> changes_;
};

}  // namespace tovi::context
