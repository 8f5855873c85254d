#include "tovi/atspi/events.h"

#include "internal.h"
#include "tovi/atspi/secure_input.h"
#include "tovi/atspi/thread.h"

#include <atspi/atspi.h>

#include <atomic>
#include <cstring>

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
  std::function<void()> onChange;
  std::atomic<std::int32_t> pid{0};
  AtspiEventListener* listener = nullptr;  // touched only on the accessibility thread
  bool stopped = false;                    // likewise

  static void onEvent(AtspiEvent* event, void* data) {
    auto* self = static_cast<State*>(data);
    if (!self->stopped && event) self->handle(*event);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  void handle(const AtspiEvent& event) {
    if (startsWith(event.type, "object:state-changed:focused") && event.detail1 == 1 &&
        event.source) {
      GError* error = nullptr;
      const AtspiRole role = atspi_accessible_get_role(event.source, &error);
      if (error)
        g_error_free(error);
      else
        setSecureInputActive(role == ATSPI_ROLE_PASSWORD_TEXT);
    }
    const std::int32_t watched = pid.load();
    if (watched == 0) return;
    if (processOf(event.source) == watched) onChange();
  }
};

FocusEvents::FocusEvents(std::function<void()> onChange) : state_(std::make_shared<State>()) {
  state_->onChange = std::move(onChange);
  AtspiThread::shared().runBlocking([state = state_] {
    state->listener = atspi_event_listener_new(&State::onEvent, state.get(), nullptr);
    for (const char* type : kEventTypes) {
      GError* error = nullptr;
      atspi_event_listener_register(state->listener, type, &error);
      if (error) g_error_free(error);
    }
  });
}

FocusEvents::~FocusEvents() {
  // Deregistering on the thread that delivers the events: once this returns none is running.
  AtspiThread::shared().runBlocking([state = state_] {
    state->stopped = true;
    for (const char* type : kEventTypes) {
      GError* error = nullptr;
      atspi_event_listener_deregister(state->listener, type, &error);
      if (error) g_error_free(error);
    }
    g_object_unref(state->listener);
    state->listener = nullptr;
  });
}

void FocusEvents::watch(std::int32_t pid) { state_->pid.store(pid); }

}  // namespace tovi::atspi
