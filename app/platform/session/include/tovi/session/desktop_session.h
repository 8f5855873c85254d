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

// The desktop session:
// - logind on the system bus: the manager's PrepareForSleep (sleep), the session's Lock and
//   Unlock and its LockedHint (lock), its Active property (another session in front);
// - org.freedesktop.ScreenSaver's ActiveChanged on the session bus (screen saver);
// - the display's power state, polled every 5 seconds (display sleep).
// A bus that is missing leaves out what comes over it; nothing here fails.
class DesktopSession final : public SessionSource {
 public:
  struct Options {
    std::shared_ptr<Bus> systemBus;   // none: no logind
    std::shared_ptr<Bus> sessionBus;  // none: no screen saver
    DisplayPowerProbe displayPower;   // none: no display sleep
    runtime::Clock* clock = &runtime::processClock();
    runtime::Clock::duration displayPollInterval = std::chrono::seconds(5);
  };
  // The buses of this session and the X display's power state.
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
  std::vector<std::pair<std::shared_ptr<Bus>, std::uint64_t>> subscriptions_;
  std::stop_source displayPoll_;
};

}  // namespace tovi::session
