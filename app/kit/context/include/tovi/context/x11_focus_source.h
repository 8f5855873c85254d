#pragma once
// The focus as the X display and the accessibility bus tell it.
#include "tovi/context/focus.h"
#include "tovi/x11/display.h"

#include <memory>
#include <mutex>

namespace tovi::atspi {
class FocusEvents;
}

namespace tovi::context {

// The active window through EWMH (_NET_ACTIVE_WINDOW and title changes on the display's
// connection), its owner's identity, the accessibility bus's focus, window and name events of
// the watched process, browsers' page addresses, and idle time from MIT-SCREEN-SAVER.
class X11FocusSource final : public FocusSource {
 public:
  // `accessibility`: also follow accessibility events and read page addresses.
  explicit X11FocusSource(std::shared_ptr<x11::Display> display, bool accessibility = true);
  ~X11FocusSource() override;

  void start(std::function<void()> onActivation, std::function<void()> onChange) override;
  void stop() override;
  std::optional<FrontmostApp> frontmost() override;
  void watch(std::int32_t pid) override;
  void activated(std::int32_t pid) override;
  std::optional<QUrl> pageAddress(std::int32_t pid) override;
  std::optional<std::chrono::milliseconds> idleTime() override;

  static constexpr std::chrono::milliseconds kPageAddressWait{500};

 private:
  std::shared_ptr<x11::Display> display_;
  bool accessibility_;
  std::mutex mutex_;
  x11::Display::Subscription subscription_;
  std::unique_ptr<atspi::FocusEvents> events_;
};

}  // namespace tovi::context
