/*
 * Gathers the reasons a desktop session may count as inactive and reports each change through one
 * callback. start() installs handlers for logind's sleep, lock, unlock and property signals and
 * for the screen savers' ActiveChanged, and asks for the state present now. It then launches two
 * detached coroutines: one polls the display's power, the other re-asks about a lock or screen
 * saver still in force and falls back to input idle time. Every report passes through Shared,
 * which keeps the callback and the lock and saver state under one mutex and is reached through
 * weak pointers. stop() and the destructor clear the callback, stop the polls and drop the
 * subscriptions.
 */
#include "tovi/session/desktop_session.h"

#include "tovi/log/log.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace tovi::session {

namespace {

const log::Category kLog{"SessionActivity"};

const std::string kLogin = "org.freedesktop.login1";
const std::string kLoginPath = "/org/freedesktop/login1";
const std::string kManager = "org.freedesktop.login1.Manager";
const std::string kSession = "org.freedesktop.login1.Session";
const std::string kAutoSession = "/org/freedesktop/login1/session/auto";
const std::string kProperties = "org.freedesktop.DBus.Properties";
const std::string kLockedHint = "LockedHint";
const std::string kActive = "Active";

// The screen savers whose state is followed: service, object and interface.
struct ScreenSaver {
  const char* service;
  const char* path;
  const char* interface;
};
constexpr ScreenSaver kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

// An unreachable bus becomes null, which Options reads as that source being absent, so defaults()
// does not throw for it.
std::shared_ptr<Bus> tryOpen(std::shared_ptr<Bus> (*open)()) {
  try {
    return open();
  } catch (const BusError&) {
    return nullptr;
  }
}

// Whether any screen saver says it runs: true when one does, false when at least one answered
// and none runs, nothing when none answered.
asio::awaitable<std::optional<bool>> screenSaverActive(Bus& bus) {
  std::optional<bool> answer;
  // Example: the first saver does not answer and the second says false, giving false; if neither
  // answers, nothing.
  for (const auto& saver : kScreenSavers) {
    const std::optional<bool> active =
        co_await bus.callForBool(saver.service, saver.path, saver.interface, "GetActive");
    if (!active) continue;
    if (*active) co_return true;
    answer = false;
  }
  co_return answer;
}

}  // namespace

DisplayPowerProbe x11DisplayPower() {
  return []() -> std::optional<bool> {
    // Each probe opens a new connection; a null display name makes xcb use $DISPLAY.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::optional<bool> off;
    if (!xcb_connection_has_error(c)) {
      xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr);
      if (info) {
        // With DPMS disabled (state 0) the display counts as on whatever the level; standby,
        // suspend and off all count as off.
        off = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
        free(info);
      }
    }
    xcb_disconnect(c);
    return off;
  };
}

InputIdleProbe x11InputIdle() {
  return []() -> std::optional<std::chrono::milliseconds> {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::optional<std::chrono::milliseconds> idle;
    if (!xcb_connection_has_error(c)) {
      const xcb_setup_t* setup = xcb_get_setup(c);
      xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
      // Only the first screen's root window is asked.
      if (screens.rem > 0) {
        xcb_screensaver_query_info_reply_t* info = xcb_screensaver_query_info_reply(
            c, xcb_screensaver_query_info(c, screens.data->root), nullptr);
        if (info) {
          idle = std::chrono::milliseconds(info->ms_since_user_input);
          free(info);
        }
      }
    }
    xcb_disconnect(c);
    return idle;
  };
}

DesktopSession::Options DesktopSession::defaults() {
  Options options;
  options.systemBus = tryOpen(&Bus::system);
  options.sessionBus = tryOpen(&Bus::sessionBus);
  if (const char* id = std::getenv("XDG_SESSION_ID")) options.sessionId = id;
  // Without $DISPLAY neither X probe is set, so display sleep is not watched and an unseen lock
  // end is never guessed.
  if (std::getenv("DISPLAY")) {
    options.displayPower = x11DisplayPower();
    options.inputIdle = x11InputIdle();
  }
  return options;
}

// What handlers share with the session; they call on only while it is live. It also keeps which
// of lock and screen saver are present, so the polls know what to ask about.
struct DesktopSession::Shared {
  std::mutex mutex;
  std::function<void(SessionChange)> onChange;
  bool locked = false;
  bool lockWitnessed = false;  // LockedHint was seen true during this lock
  bool saverRunning = false;

  // The callback is copied and the state noted under the mutex, but the callback runs after the
  // lock is released, so it can call back into the session without deadlocking here.
  void send(SessionChange change) {
    std::function<void(SessionChange)> fn;
    {
      std::lock_guard lock(mutex);
      fn = onChange;
      note(change);
    }
    if (fn) fn(change);
  }

  // Under the mutex.
  void note(SessionChange change) {
    if (change.reason == InactiveReason::lock) {
      // A lock that begins while none is in force starts with no witness. Example: LockedHint true
      // sets locked and lockWitnessed before sending, so the begin it then sends finds locked
      // already true and keeps the witness.
      if (!change.ended && !locked) lockWitnessed = false;
      locked = !change.ended;
    } else if (change.reason == InactiveReason::screenSaver) {
      saverRunning = !change.ended;
    }
  }
};

DesktopSession::DesktopSession(Options options)
    : options_(std::move(options)), shared_(std::make_shared<Shared>()) {}

// Handlers still queued find no callback. Each detached unsubscription holds a shared_ptr to its
// bus, keeping the bus alive until it runs.
DesktopSession::~DesktopSession() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->onChange = nullptr;
  }
  polls_.request_stop();
  for (auto& [bus, id] : subscriptions_)
    asio::co_spawn(bus->strand(), bus->unsubscribe(id), asio::detached);
}

// Order: the configured id, else the Id of logind's auto session; GetSession on that id; failing
// that, GetSessionByPID. Example: an empty sessionId and an auto Id of "3" call GetSession("3"),
// asking by process only if that fails.
asio::awaitable<std::optional<std::string>> DesktopSession::findSession(Bus& bus) {
  std::string id = options_.sessionId;
  if (id.empty()) {
    // logind's "auto" session: the caller's own, else the user's display session.
    const Value autoId = co_await bus.property(kLogin, kAutoSession, kSession, "Id");
    if (const auto* text = std::get_if<std::string>(&autoId)) id = *text;
  }
  if (!id.empty()) {
    if (auto path = co_await bus.callForPath(kLogin, kLoginPath, kManager, "GetSession", Value(id)))
      co_return path;
  }
  auto byProcess = co_await bus.callForPath(kLogin, kLoginPath, kManager, "GetSessionByPID",
                                            Value(static_cast<std::uint32_t>(::getpid())));
  co_return byProcess;
}

asio::awaitable<std::vector<InactiveReason>> DesktopSession::start(
    std::function<void(SessionChange)> onChange) {
  {
    std::lock_guard lock(shared_->mutex);
    // The callback is set before any match exists, so a signal arriving while start() still awaits
    // is delivered.
    shared_->onChange = std::move(onChange);
  }
  std::vector<InactiveReason> present;
  std::weak_ptr<Shared> weak = shared_;
  auto sender = [weak](InactiveReason reason, bool ended) {
    if (auto shared = weak.lock()) shared->send({reason, ended});
  };
  std::optional<std::string> session;
  // Held apart until the end, because noting the present lock resets Shared's lockWitnessed.
  bool lockWitnessed = false;

  // Each match and handler is a named local: temporaries inside a co_await expression are not
  // destroyed reliably by every compiler.
  if (auto bus = options_.systemBus) {
    try {
      Match sleep{kLogin, kLoginPath, kManager, "PrepareForSleep"};
      std::function<void(MessageView&)> onSleep = [sender](MessageView& m) {
        // PrepareForSleep carries true when sleep starts and false on waking, hence the inversion
        // into "ended".
        if (auto starting = m.readBool()) sender(InactiveReason::sleep, !*starting);
      };
      const std::uint64_t sleepId = co_await bus->subscribe(std::move(sleep), std::move(onSleep));
      subscriptions_.emplace_back(bus, sleepId);
      session = co_await findSession(*bus);
      if (session) {
        Match lock{kLogin, *session, kSession, "Lock"};
        std::function<void(MessageView&)> onLock = [sender](MessageView&) {
          sender(InactiveReason::lock, false);
        };
        const std::uint64_t lockId = co_await bus->subscribe(std::move(lock), std::move(onLock));
        subscriptions_.emplace_back(bus, lockId);
        Match unlock{kLogin, *session, kSession, "Unlock"};
        std::function<void(MessageView&)> onUnlock = [sender](MessageView&) {
          sender(InactiveReason::lock, true);
        };
        const std::uint64_t unlockId =
            co_await bus->subscribe(std::move(unlock), std::move(onUnlock));
        subscriptions_.emplace_back(bus, unlockId);
        Match properties{kLogin, *session, kProperties, "PropertiesChanged"};
        std::function<void(MessageView&)> onProperties = [sender, weak](MessageView& m) {
          for (const auto& [name, value] : m.changedBooleans()) {
            if (name == kLockedHint) {
              if (auto shared = weak.lock(); shared && value) {
                std::lock_guard guard(shared->mutex);
                shared->locked = true;
                shared->lockWitnessed = true;
              }
              sender(InactiveReason::lock, !value);
            }
            // Active true means this session is in front again, ending switchedOut; false begins
            // it.
            if (name == kActive) sender(InactiveReason::switchedOut, value);
          }
        };
        const std::uint64_t propertiesId =
            co_await bus->subscribe(std::move(properties), std::move(onProperties));
        subscriptions_.emplace_back(bus, propertiesId);
        // Only a LockedHint read as true counts as present; a failed read counts as unlocked.
        const Value locked = co_await bus->property(kLogin, *session, kSession, kLockedHint);
        if (std::holds_alternative<bool>(locked) && std::get<bool>(locked)) {
          present.push_back(InactiveReason::lock);
          lockWitnessed = true;
        }
        const Value active = co_await bus->property(kLogin, *session, kSession, kActive);
        if (std::holds_alternative<bool>(active) && !std::get<bool>(active))
          present.push_back(InactiveReason::switchedOut);
      } else {
        kLog.error(
            "No login session was found for this desktop; lock and unlock are followed through "
            "the screen saver only");
      }
    } catch (const BusError& e) {
      // Subscriptions made before the failure stay recorded, and the session bus is still tried.
      kLog.error(std::string("Watching the login session failed: ") + e.what());
    }
  }
  if (auto bus = options_.sessionBus) {
    try {
      for (const auto& saver : kScreenSavers) {
        // Empty sender and path match the signal from any service and object on that interface.
        Match match{"", "", saver.interface, "ActiveChanged"};
        std::function<void(MessageView&)> onSaver = [sender](MessageView& m) {
          if (auto on = m.readBool()) sender(InactiveReason::screenSaver, !*on);
        };
        const std::uint64_t saverId = co_await bus->subscribe(std::move(match), std::move(onSaver));
        subscriptions_.emplace_back(bus, saverId);
      }
      const std::optional<bool> running = co_await screenSaverActive(*bus);
      if (running && *running) present.push_back(InactiveReason::screenSaver);
    } catch (const BusError& e) {
      kLog.error(std::string("Watching the screen saver failed: ") + e.what());
    }
  }
  if (options_.displayPower) {
    const std::optional<bool> off = options_.displayPower();
    if (off && *off) present.push_back(InactiveReason::displaySleep);
  }
  {
    std::lock_guard lock(shared_->mutex);
    // Noting a present lock resets lockWitnessed, so the value gathered above is written after the
    // loop.
    for (auto reason : present) shared_->note({reason, false});
    shared_->lockWitnessed = lockWitnessed;
  }
  startPolls(std::move(session));
  co_return present;
}

void DesktopSession::startPolls(std::optional<std::string> session) {
  // A stop_source stays stopped once requested, so a fresh one lets polls run after an earlier
  // stop().
  polls_ = std::stop_source();
  std::weak_ptr<Shared> weak = shared_;
  auto sender = [weak](InactiveReason reason, bool ended) {
    if (auto shared = weak.lock()) shared->send({reason, ended});
  };
  if (options_.displayPower) {
    // The state at the start becomes the baseline, an unknown one taken as on.
    const std::optional<bool> off = options_.displayPower();
    auto poll = [probe = options_.displayPower, clock = options_.clock,
                 interval = options_.displayPollInterval, stop = polls_.get_token(), sender,
                 last = off.value_or(false)]() mutable -> asio::awaitable<void> {
      while (co_await clock->sleepFor(interval, stop)) {
        const std::optional<bool> now = probe();
        // Example: last true (off) and a reading of false set last to false and report
        // displaySleep ended.
        if (!now || *now == last) continue;
        last = *now;
        sender(InactiveReason::displaySleep, !last);
      }
    };
    asio::co_spawn(runtime::processPool(), std::move(poll), asio::detached);
  }
  // Lock and screen saver, asked again while present.
  auto poll = [weak, sender, session = std::move(session), systemBus = options_.systemBus,
               sessionBus = options_.sessionBus, idle = options_.inputIdle, clock = options_.clock,
               interval = options_.displayPollInterval,
               stop = polls_.get_token()]() -> asio::awaitable<void> {
    int inputPolls = 0;
    while (co_await clock->sleepFor(interval, stop)) {
      // A snapshot taken under the mutex; the D-Bus calls below run without it.
      bool locked = false, witnessed = false, saver = false;
      {
        auto shared = weak.lock();
        if (!shared) co_return;
        std::lock_guard lock(shared->mutex);
        locked = shared->locked;
        witnessed = shared->lockWitnessed;
        saver = shared->saverRunning;
      }
      if (!locked && !saver) {
        inputPolls = 0;
        continue;
      }
      bool lockSeen = false;
      // A false hint ends the lock only after the hint was seen true, since a locker that never
      // sets it leaves it false throughout.
      if (locked && session && systemBus) {
        const Value hint = co_await systemBus->property(kLogin, *session, kSession, kLockedHint);
        if (const auto* b = std::get_if<bool>(&hint)) {
          if (*b) {
            if (auto shared = weak.lock()) {
              std::lock_guard lock(shared->mutex);
              shared->lockWitnessed = true;
            }
            witnessed = true;
          } else if (witnessed) {
            sender(InactiveReason::lock, true);
            locked = false;
          }
          // Without a true hint during this lock, its end counts as unseen.
          lockSeen = witnessed;
        }
      }
      bool saverSeen = false;
      if (saver && sessionBus) {
        const std::optional<bool> running = co_await screenSaverActive(*sessionBus);
        // Any answer counts as seen; an answer of not running ends the screen saver.
        if (running) {
          saverSeen = true;
          if (!*running) {
            sender(InactiveReason::screenSaver, true);
            saver = false;
          }
        }
      }
      const bool unseenLock = locked && !lockSeen;
      const bool unseenSaver = saver && !saverSeen;
      if (!(unseenLock || unseenSaver) || !idle) {
        inputPolls = 0;
        continue;
      }
      const auto since = idle();
      // Input counts when it came within the last interval. Example: with 5 s, idle times of 1.2 s
      // then 0.3 s reach 2 and end what is unseen; 1.2 s then 7 s reset the count.
      if (since && *since < interval)
        ++inputPolls;
      else
        inputPolls = 0;
      if (inputPolls < 2) continue;
      inputPolls = 0;
      kLog.notice(
          "Input arrives while the screen counts as locked and nothing tells when the lock "
          "ended: taking it as ended");
      if (unseenLock) sender(InactiveReason::lock, true);
      if (unseenSaver) sender(InactiveReason::screenSaver, true);
    }
  };
  asio::co_spawn(runtime::processPool(), std::move(poll), asio::detached);
}

asio::awaitable<void> DesktopSession::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->onChange = nullptr;
  }
  polls_.request_stop();
  // Moving out leaves subscriptions_ empty, so the destructor or a second stop() finds nothing to
  // unsubscribe.
  auto subscriptions = std::move(subscriptions_);
  subscriptions_.clear();
  for (auto& [bus, id] : subscriptions) co_await bus->unsubscribe(id);
}

}  // namespace tovi::session
