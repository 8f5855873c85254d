#pragma once
// The X11 display: one XCB connection, its event thread, monitors, windows and their owners.
#include "tovi/x11/app_identity.h"
#include "tovi/x11/geometry.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace tovi::x11 {

using WindowId = std::uint32_t;
// A RandR 1.5 monitor, identified by its name atom (stable while the monitor exists).
using MonitorId = std::uint32_t;

class X11Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Monitor {
  MonitorId id = 0;
  std::string name;  // e.g. "screen", "DP-1"
  Rect bounds;
  bool primary = false;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The application in front: the active window's owner.
struct FrontmostWindow {
  WindowId window = 0;
  std::int32_t pid = 0;  // 0: unknown
  AppIdentity app;
  std::optional<std::string> title;
  Rect bounds;  // root coordinates, frame included when the window manager draws one
};

// A top-level window as stacked on the screen, bottom to top.
struct StackedWindow {
  WindowId topLevel = 0;  // the child of the root (a window-manager frame, or the window itself)
  WindowId client = 0;    // the application's window inside it (topLevel when it has none)
  Rect bounds;            // of topLevel, border included, root coordinates
  bool overrideRedirect = false;  // menus, tooltips and other popups
  bool opaque = true;             // false for 32-bit (translucent-capable) windows
  std::int32_t pid = 0;
  friend bool operator==(const StackedWindow&, const StackedWindow&) = default;
};

enum class EventKind {
  activeWindowChanged,  // _NET_ACTIVE_WINDOW of the root changed; `window` is the new one (0: none)
  titleChanged,         // the active window's _NET_WM_NAME or WM_NAME changed
  monitorsChanged,      // RandR screen, output or CRTC change
};

struct Event {
  EventKind kind = EventKind::activeWindowChanged;
  WindowId window = 0;
};

// One connection to the X server. Every query below is thread-safe (XCB serialises requests) and
// answers from the server, not from a cache, except the desktop entries of the identity resolver.
// Events are read on the display's own thread and handed to subscribers there: a handler must
// return quickly (post its work elsewhere) and must not unsubscribe other handlers.
class Display : public std::enable_shared_from_this<Display> {
 public:
  // Connects to `name` (DISPLAY when empty) and starts the event thread. Throws X11Error.
  static std::shared_ptr<Display> open(const std::string& name = {},
                                       std::shared_ptr<AppIdentityResolver> resolver = nullptr);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Ends its handler's calls when destroyed; after that the handler is never called again (when
  // destroyed on another thread than the event thread, it waits for a running call to end).
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& o) noexcept;
    Subscription& operator=(Subscription&& o) noexcept;
    ~Subscription();
    void reset();
    explicit operator bool() const noexcept { return id_ != 0; }

   private:
    friend class Display;
    Subscription(std::weak_ptr<Display> d, std::uint64_t id) : display_(std::move(d)), id_(id) {}
    std::weak_ptr<Display> display_;
    std::uint64_t id_ = 0;
  };
  [[nodiscard]] Subscription subscribe(std::function<void(const Event&)> handler);

  // Monitors in the server's order (RandR 1.5; the whole screen as one monitor without it).
  std::vector<Monitor> monitors();
  Rect screenBounds() const;
  // The monitor holding the pointer; the primary (else the first) when the pointer is on none.
  std::optional<MonitorId> monitorUnderPointer();
  // The monitor holding the largest part of the active window; ties go to the earlier monitor.
  std::optional<MonitorId> activeMonitor();

  std::optional<WindowId> activeWindow();
  std::optional<FrontmostWindow> frontmost();
  // _NET_WM_NAME (UTF-8), else WM_NAME.
  std::optional<std::string> windowTitle(WindowId window);
  // _NET_WM_PID, else the owning client's process through the X-Resource extension; 0: unknown.
  std::int32_t windowPid(WindowId window);
  WindowOwnerHints ownerHints(WindowId window);
  AppIdentity identify(WindowId window);
  // The window's outer rectangle in root coordinates (its top-level frame when managed).
  std::optional<Rect> windowBounds(WindowId window);
  // Viewable top-level windows, bottom to top, from the server's stacking order.
  std::vector<StackedWindow> stacking();
  // Raised on every change of the stacking list, of a top-level window's geometry or mapping.
  std::uint64_t stackingGeneration() const noexcept { return stackingGeneration_.load(); }

  // Time since the last user input (MIT-SCREEN-SAVER); nothing without the extension.
  std::optional<std::chrono::milliseconds> idleTime();

  AppIdentityResolver& resolver() noexcept { return *resolver_; }
  xcb_connection_t* connection() const noexcept { return connection_; }
  std::uint32_t rootWindow() const noexcept { return root_; }
  std::uint32_t atom(const char* name);

 private:
  struct Private;
  Display();
  void eventLoop();
  void handleEvent(void* event);
  void publish(const Event& event);
  void unsubscribe(std::uint64_t id);
  void watchActiveWindow(WindowId window);

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::shared_ptr<AppIdentityResolver> resolver_;
  std::unique_ptr<Private> d_;
  std::atomic<std::uint64_t> stackingGeneration_{0};
};

}  // namespace tovi::x11
