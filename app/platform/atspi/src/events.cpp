#include "tovi/atspi/events.h"

#include "internal.h"
#include "tovi/atspi/secure_input.h"
#include "tovi/atspi/thread.h"

#include <atspi/atspi.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace tovi::atspi {

namespace {

constexpr const char* kEventTypes[] = {
    "object:state-changed:focused",
    "window:activate",
    "object:property-change:accessible-name",
};

bool startsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

struct FocusEvents::State {
  std::atomic<std::int32_t> pid{0};
  AtspiEventListener* listener = nullptr;  // touched only on the accessibility thread
  std::mutex mutex;                        // held while onChange runs and to stop it
  std::function<void()> onChange;          // guarded by mutex; empty once stopped

  static void onEvent(AtspiEvent* event, void* data) {
    if (event) static_cast<State*>(data)->handle(*event);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  void handle(const AtspiEvent& event) {
    if (startsWith(event.type, "object:state-changed:focused") && event.source) {
      GError* error = nullptr;
      const AtspiRole role = atspi_accessible_get_role(event.source, &error);
      if (error) {
        g_error_free(error);
      } else if (event.detail1 == 1) {
        setSecureInputActive(role == ATSPI_ROLE_PASSWORD_TEXT);
      } else if (role == ATSPI_ROLE_PASSWORD_TEXT) {
        setSecureInputActive(false);  // the password field lost the focus
      }
    }
    const std::int32_t watched = pid.load();
    if (watched == 0 || processOf(event.source) != watched) return;
    std::lock_guard lock(mutex);
    if (onChange) onChange();
  }
};

FocusEvents::FocusEvents(std::function<void()> onChange) : state_(std::make_shared<State>()) {
  state_->onChange = std::move(onChange);
  // Registered in the thread's order: a stop that follows is handled after it.
  AtspiThread::shared().post([state = state_] {
    state->listener = atspi_event_listener_new(&State::onEvent, state.get(), nullptr);
    for (const char* type : kEventTypes) {
      GError* error = nullptr;
      atspi_event_listener_register(state->listener, type, &error);
      if (error) g_error_free(error);
    }
  });
}

FocusEvents::~FocusEvents() {
  {
    std::lock_guard lock(state_->mutex);
    state_->onChange = nullptr;
  }
  // The listener goes on the thread that delivers the events; the state lives until then.
  AtspiThread::shared().runWithin(kStopWait, [state = state_] {
    if (!state->listener) return true;
    for (const char* type : kEventTypes) {
      GError* error = nullptr;
      atspi_event_listener_deregister(state->listener, type, &error);
      if (error) g_error_free(error);
    }
    g_object_unref(state->listener);
    state->listener = nullptr;
    return true;
  });
}

void FocusEvents::watch(std::int32_t pid) { state_->pid.store(pid); }

}  // namespace tovi::atspi
