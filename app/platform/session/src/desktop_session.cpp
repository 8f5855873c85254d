#include "tovi/session/desktop_session.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace tovi::session {

namespace {

const std::string kLogin = "org.freedesktop.login1";
const std::string kLoginPath = "/org/freedesktop/login1";
const std::string kManager = "org.freedesktop.login1.Manager";
const std::string kSession = "org.freedesktop.login1.Session";
const std::string kProperties = "org.freedesktop.DBus.Properties";
const std::string kGetSession = "GetSessionByPID";
const std::string kLockedHint = "LockedHint";
const std::string kActive = "Active";

std::shared_ptr<Bus> tryOpen(std::shared_ptr<Bus> (*open)()) {
  try {
    return open();
  } catch (const BusError&) {
    return nullptr;
  }
}

}  // namespace

DisplayPowerProbe x11DisplayPower() {
  return []() -> std::optional<bool> {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::optional<bool> off;
    if (!xcb_connection_has_error(c)) {
      xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr);
      if (info) {
        off = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
        free(info);
      }
    }
    xcb_disconnect(c);
    return off;
  };
}

DesktopSession::Options DesktopSession::defaults() {
  Options options;
  options.systemBus = tryOpen(&Bus::system);
  options.sessionBus = tryOpen(&Bus::sessionBus);
  if (std::getenv("DISPLAY")) options.displayPower = x11DisplayPower();
  return options;
}

// What handlers share with the session; they call on only while it is live.
struct DesktopSession::Shared {
  std::mutex mutex;
  std::function<void(SessionChange)> onChange;

  void send(SessionChange change) {
    std::function<void(SessionChange)> fn;
    {
      std::lock_guard lock(mutex);
      fn = onChange;
    }
    if (fn) fn(change);
  }
};

DesktopSession::DesktopSession(Options options)
    : options_(std::move(options)), shared_(std::make_shared<Shared>()) {}

DesktopSession::~DesktopSession() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->onChange = nullptr;
  }
  displayPoll_.request_stop();
  for (auto& [bus, id] : subscriptions_)
    asio::co_spawn(bus->strand(), bus->unsubscribe(id), asio::detached);
}

asio::awaitable<std::vector<InactiveReason>> DesktopSession::start(
    std::function<void(SessionChange)> onChange) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->onChange = std::move(onChange);
  }
  std::vector<InactiveReason> present;
  std::weak_ptr<Shared> weak = shared_;
  auto sender = [weak](InactiveReason reason, bool ended) {
    if (auto shared = weak.lock()) shared->send({reason, ended});
  };

  // Each match and handler is a named local: temporaries inside a co_await expression are not
  // destroyed reliably by every compiler.
  if (auto bus = options_.systemBus) {
    try {
      Match sleep{kLogin, kLoginPath, kManager, "PrepareForSleep"};
      std::function<void(MessageView&)> onSleep = [sender](MessageView& m) {
        if (auto starting = m.readBool()) sender(InactiveReason::sleep, !*starting);
      };
      const std::uint64_t sleepId = co_await bus->subscribe(std::move(sleep), std::move(onSleep));
      subscriptions_.emplace_back(bus, sleepId);
      const std::optional<std::uint32_t> pid = static_cast<std::uint32_t>(::getpid());
      std::optional<std::string> session =
          co_await bus->callForPath(kLogin, kLoginPath, kManager, kGetSession, pid);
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
        std::function<void(MessageView&)> onProperties = [sender](MessageView& m) {
          for (const auto& [name, value] : m.changedBooleans()) {
            if (name == "LockedHint") sender(InactiveReason::lock, !value);
            if (name == "Active") sender(InactiveReason::switchedOut, value);
          }
        };
        const std::uint64_t propertiesId =
            co_await bus->subscribe(std::move(properties), std::move(onProperties));
        subscriptions_.emplace_back(bus, propertiesId);
        const Value locked = co_await bus->property(kLogin, *session, kSession, kLockedHint);
        if (std::holds_alternative<bool>(locked) && std::get<bool>(locked))
          present.push_back(InactiveReason::lock);
        const Value active = co_await bus->property(kLogin, *session, kSession, kActive);
        if (std::holds_alternative<bool>(active) && !std::get<bool>(active))
          present.push_back(InactiveReason::switchedOut);
      }
    } catch (const BusError&) {
      // What could be watched is watched.
    }
  }
  if (auto bus = options_.sessionBus) {
    try {
      Match saver{"", "", "org.freedesktop.ScreenSaver", "ActiveChanged"};
      std::function<void(MessageView&)> onSaver = [sender](MessageView& m) {
        if (auto on = m.readBool()) sender(InactiveReason::screenSaver, !*on);
      };
      const std::uint64_t saverId = co_await bus->subscribe(std::move(saver), std::move(onSaver));
      subscriptions_.emplace_back(bus, saverId);
    } catch (const BusError&) {
    }
  }
  if (options_.displayPower) {
    const std::optional<bool> off = options_.displayPower();
    if (off && *off) present.push_back(InactiveReason::displaySleep);
    displayPoll_ = std::stop_source();
    auto poll = [probe = options_.displayPower, clock = options_.clock,
                 interval = options_.displayPollInterval, stop = displayPoll_.get_token(), sender,
                 last = off.value_or(false)]() mutable -> asio::awaitable<void> {
      while (co_await clock->sleepFor(interval, stop)) {
        const std::optional<bool> now = probe();
        if (!now || *now == last) continue;
        last = *now;
        sender(InactiveReason::displaySleep, !last);
      }
    };
    asio::co_spawn(runtime::processPool(), std::move(poll), asio::detached);
  }
  co_return present;
}

asio::awaitable<void> DesktopSession::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->onChange = nullptr;
  }
  displayPoll_.request_stop();
  auto subscriptions = std::move(subscriptions_);
  subscriptions_.clear();
  for (auto& [bus, id] : subscriptions) co_await bus->unsubscribe(id);
}

}  // namespace tovi::session
