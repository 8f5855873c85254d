#pragma once
// Accessibility events that tell the focus tracker to read the focus again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace tovi::atspi {

// Listens, on the AtspiThread, for focus changes, window activations and name changes of
// accessible objects. Each one whose application belongs to the watched process calls
// `onChange` (on the AtspiThread; it should only hand the change on). Focus changes also keep the
// secure-input flag: on when a password field gains the focus, off when the focus goes to
// anything else or a password field loses it.
class FocusEvents {
 public:
  explicit FocusEvents(std::function<void()> onChange);
  // Stops listening: no call of onChange starts after it returned. The listener is removed on
  // the accessibility thread, waited for at most kStopWait (a thread busy in another
  // application's calls does not hold the caller; the removal happens when it gets there).
  ~FocusEvents();
  FocusEvents(const FocusEvents&) = delete;
  FocusEvents& operator=(const FocusEvents&) = delete;

  static constexpr std::chrono::milliseconds kStopWait{500};

  // The process whose events count; 0 for none. Any thread.
  void watch(std::int32_t pid);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tovi::atspi
