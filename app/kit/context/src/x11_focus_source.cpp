#include "tovi/context/x11_focus_source.h"

#include "tovi/atspi/events.h"
#include "tovi/atspi/secure_input.h"
#include "tovi/atspi/thread.h"
#include "tovi/atspi/window.h"

namespace tovi::context {

X11FocusSource::X11FocusSource(std::shared_ptr<x11::Display> display, bool accessibility)
    : display_(std::move(display)), accessibility_(accessibility) {}

X11FocusSource::~X11FocusSource() { stop(); }

void X11FocusSource::start(std::function<void()> onActivation, std::function<void()> onChange) {
  std::lock_guard lock(mutex_);
  subscription_ = display_->subscribe([onActivation, onChange](const x11::Event& event) {
    if (event.kind == x11::EventKind::activeWindowChanged)
      onActivation();
    else if (event.kind == x11::EventKind::titleChanged)
      onChange();
  });
  if (accessibility_ && atspi::AtspiThread::shared().connected())
    events_ = std::make_unique<atspi::FocusEvents>(onChange);
}

void X11FocusSource::stop() {
  std::unique_ptr<atspi::FocusEvents> events;
  {
    std::lock_guard lock(mutex_);
    subscription_.reset();
    events = std::move(events_);
  }
  events.reset();  // waits for an event being handled
}

std::optional<FrontmostApp> X11FocusSource::frontmost() {
  auto front = display_->frontmost();
  if (!front) return std::nullopt;
  FrontmostApp app;
  app.processID = front->pid;
  app.bundleID = QString::fromStdString(front->app.id);
  app.appName = front->app.name.empty() ? app.bundleID : QString::fromStdString(front->app.name);
  if (front->title) app.windowTitle = QString::fromStdString(*front->title);
  return app;
}

void X11FocusSource::watch(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  if (events_) events_->watch(pid);
}

void X11FocusSource::activated(std::int32_t pid) {
  auto& thread = atspi::AtspiThread::shared();
  if (pid <= 0 || !thread.connected()) {
    atspi::setSecureInputActive(false);
    return;
  }
  // In the thread's order with the focus events, so the answer is the focus as it is then.
  thread.post([pid] { atspi::setSecureInputActive(atspi::focusIsInPasswordField(pid)); });
}

std::optional<QUrl> X11FocusSource::pageAddress(std::int32_t pid) {
  if (!accessibility_ || pid <= 0 || !atspi::AtspiThread::shared().connected()) return std::nullopt;
  // The search has 150 ms of its own; a thread busy elsewhere leaves the address unknown.
  return atspi::AtspiThread::shared()
      .runWithin(kPageAddressWait, [pid] { return atspi::browserUrl(pid); })
      .value_or(std::nullopt);
}

std::optional<std::chrono::milliseconds> X11FocusSource::idleTime() { return display_->idleTime(); }

}  // namespace tovi::context
