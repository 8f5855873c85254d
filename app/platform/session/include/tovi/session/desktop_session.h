#pragma once
// Why the desktop session may count as inactive: sleep, display sleep, lock, another session in
// front, the screen saver; read from logind and the screen saver over D-Bus, and from the X
// display's power state.
#include "tovi/runtime/clock.h"
#include "tovi/session/bus.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovi::session {

enum class InactiveReason { sleep, displaySleep, lock, switchedOut, screenSaver };

struct SessionChange {
  InactiveReason reason;
  bool ended;  // true: the reason ended; false: it began
  friend bool operator==(const SessionChange&, const SessionChange&) = default;
};

// Where session changes come from.
class SessionSource {
 public:
  virtual ~SessionSource() = default;
  // Starts watching and yields the reasons present right now. `onChange` may be called on any
  // thread, from when this returns until stop() returns.
  virtual asio::awaitable<std::vector<InactiveReason>> start(
      std::function<void(SessionChange)> onChange) = 0;
  virtual asio::awaitable<void> stop() = 0;
};

// Reads the display's power state: true while it is off (standby, suspend or off), nothing when
// it cannot be told.
using DisplayPowerProbe = std::function<std::optional<bool>()>;

// The power state of the X display named by $DISPLAY, through the DPMS extension.
DisplayPowerProbe x11DisplayPower();

// Time since the last input of any kind, nothing when it cannot be told.
using InputIdleProbe = std::function<std::optional<std::chrono::milliseconds>()>;

// The idle time of the X display named by $DISPLAY, through the MIT-SCREEN-SAVER extension.
InputIdleProbe x11InputIdle();

// The desktop session:
// - logind on the system bus: the manager's PrepareForSleep (sleep), the session's Lock and
//   Unlock and its LockedHint (lock), its Active property (another session in front); the
//   session is the one named by $XDG_SESSION_ID, else the user's display session, else the one
//   this process belongs to (an application the systemd user manager started has none);
// - the ActiveChanged signal of org.freedesktop.ScreenSaver and of org.gnome.ScreenSaver on the
//   session bus, and their GetActive at the start (screen saver);
// - the display's power state, polled every 5 seconds (display sleep).
// While the screen counts as locked or the screen saver runs, their state is asked again at each
// poll: a LockedHint that was seen true and is false again, or a screen saver that answers it is
// off, ends them. A lock whose end nothing can show (a locker that sets no hint and sends no
// unlock) ends once input arrives at two polls in a row. A bus that is missing leaves out what
// comes over it; nothing here fails, and what could not be watched is logged once.
class DesktopSession final : public SessionSource {
 public:
  struct Options {
    std::shared_ptr<Bus> systemBus;   // none: no logind
    std::shared_ptr<Bus> sessionBus;  // none: no screen saver
    DisplayPowerProbe displayPower;   // none: no display sleep
    // The logind session's id; empty: the user's display session, else this process's.
    std::string sessionId;
    InputIdleProbe inputIdle;  // none: an unseen end of a lock is never guessed
    runtime::Clock* clock = &runtime::processClock();
    runtime::Clock::duration displayPollInterval = std::chrono::seconds(5);
  };
  // The buses of this session, $XDG_SESSION_ID, and the X display's power state and idle time.
  static Options defaults();

  explicit DesktopSession(Options options);
  ~DesktopSession() override;

  asio::awaitable<std::vector<InactiveReason>> start(
      std::function<void(SessionChange)> onChange) override;
  asio::awaitable<void> stop() override;

 private:
  struct Shared;
  Options options_;
  std::shared_ptr<Shared> shared_;
  asio::awaitable<std::optional<std::string>> findSession(Bus& bus);
  void startPolls(std::optional<std::string> session);

  std::vector<std::pair<std::shared_ptr<Bus>, std::uint64_t>> subscriptions_;
  std::stop_source polls_;
};

}  // namespace tovi::session
