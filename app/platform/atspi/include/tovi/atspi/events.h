#pragma once
// Accessibility events that tell the focus tracker to read the focus again.
#include <cstdint>
#include <functional>
#include <memory>

namespace tovi::atspi {

// Listens, on the AtspiThread, for focus changes, window activations and name changes of
// accessible objects. Each one whose application belongs to the watched process calls
// `onChange` (on the AtspiThread; it should only hand the change on). Every focus change also
// sets the secure-input flag: on when the newly focused object is a password field, else off.
class FocusEvents {
 public:
  explicit FocusEvents(std::function<void()> onChange);
  ~FocusEvents();  // stops listening; no call of onChange starts after it returned
  FocusEvents(const FocusEvents&) = delete;
  FocusEvents& operator=(const FocusEvents&) = delete;

  // The process whose events count; 0 for none. Any thread.
  void watch(std::int32_t pid);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tovi::atspi
