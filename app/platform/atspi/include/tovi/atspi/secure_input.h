#pragma once
// Whether the keyboard focus is in a password field right now.

namespace tovi::atspi {

// Set from accessibility focus events, and by the text reader when it meets a focused password
// field; read from any thread (the capture drops frames while it is on).
bool isSecureInputActive() noexcept;
void setSecureInputActive(bool active) noexcept;

// Called with the new value at every change (on the accessibility thread); one observer.
void setSecureInputObserver(void (*observer)(bool active)) noexcept;

}  // namespace tovi::atspi
