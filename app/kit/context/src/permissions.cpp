#include "tovi/context/permissions.h"

#include "tovi/log/log.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace tovi::context {

namespace {

const log::Category kLog{"Permissions"};

constexpr std::array kKinds{PermissionKind::screenRecording, PermissionKind::accessibility};

const std::string kA11yBus = "org.a11y.Bus";
const std::string kA11yPath = "/org/a11y/bus";
const std::string kA11yStatus = "org.a11y.Status";
const std::string kIsEnabled = "IsEnabled";

std::shared_ptr<session::Bus> trySessionBus() {
  try {
    return session::Bus::sessionBus();
  } catch (const session::BusError&) {
    return nullptr;
  }
}

}  // namespace

std::span<const PermissionKind> allPermissionKinds() { return kKinds; }

QString rawValue(PermissionKind kind) {
  return kind == PermissionKind::screenRecording ? QStringLiteral("screenRecording")
                                                 : QStringLiteral("accessibility");
}

std::optional<PermissionKind> permissionKindFromRaw(const QString& raw) {
  for (auto kind : kKinds)
    if (rawValue(kind) == raw) return kind;
  return std::nullopt;
}

QString displayName(PermissionKind kind) {
  return kind == PermissionKind::screenRecording ? QStringLiteral("Screen Recording")
                                                 : QStringLiteral("Accessibility");
}

Permissions::Options Permissions::defaults() {
  Options options;
  options.sessionBus = trySessionBus();
  return options;
}

Permissions::Permissions(Options options) : options_(std::move(options)) {}

Permissions::~Permissions() {
  if (sink_) sink_->finish();
  if (statusWatch_ && options_.sessionBus)
    asio::co_spawn(options_.sessionBus->strand(), options_.sessionBus->unsubscribe(statusWatch_),
                   asio::detached);
}

std::optional<QString> Permissions::processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return QString::fromLocal8Bit(value);
}

bool Permissions::isWaylandSession(
    const std::function<std::optional<QString>(const char*)>& environment) {
  const auto type = environment("XDG_SESSION_TYPE");
  if (type && type->compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0) return true;
  const auto display = environment("WAYLAND_DISPLAY");
  return display && !display->isEmpty() &&
         !(type && type->compare(QLatin1String("x11"), Qt::CaseInsensitive) == 0);
}

std::optional<QString> Permissions::screenRecordingProblem() {
  if (isWaylandSession())
    return QStringLiteral(
        "This is a Wayland session: Tovi can capture only the windows of X11 applications there "
        "and the others would come out black. Sign in to an X11 session to record.");
  if (!screenRecordingGranted())
    return QStringLiteral("Tovi cannot capture the screen: no X11 display is reachable.");
  return std::nullopt;
}

bool Permissions::screenRecordingGranted() {
  if (isWaylandSession()) {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
      kLog.error(
          "This is a Wayland session: the screen is not recorded, as windows of Wayland "
          "applications would come out black");
    return false;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool granted = false;
  if (!xcb_connection_has_error(c)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen) {
      xcb_get_image_reply_t* image = xcb_get_image_reply(
          c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1, 1, ~0u), nullptr);
      granted = image != nullptr;
      free(image);
    }
  }
  xcb_disconnect(c);
  return granted;
}

QString Permissions::instructions(PermissionKind kind) {
  if (kind == PermissionKind::screenRecording)
    return QStringLiteral(
        "Tovi reads the screen through the X display. Sign in to an X11 session and start Tovi "
        "there: in a Wayland session the windows of Wayland applications cannot be captured.");
  return QStringLiteral(
      "Tovi turns on the accessibility bus for your session. Applications that were already "
      "running "
      "read this setting only when they start: quit and reopen them to let Tovi read their text.");
}

asio::awaitable<PermissionState> Permissions::state() { return onStrand(doState()); }
asio::awaitable<bool> Permissions::requestAccessibility() {
  return onStrand(doRequestAccessibility());
}
asio::awaitable<runtime::Stream<PermissionState>*> Permissions::updates() {
  return onStrand(doUpdates());
}
asio::awaitable<void> Permissions::refresh() { return onStrand(doRefresh()); }

asio::awaitable<bool> Permissions::requestScreenRecording() {
  const bool granted = options_.screenCapture();
  kLog.notice(std::string("Screen recording request returned ") + (granted ? "1" : "0"));
  co_return granted;
}

asio::awaitable<PermissionState> Permissions::doState() {
  PermissionState state;
  state.screenRecording = options_.screenCapture();
  if (auto bus = options_.sessionBus) {
    const session::Value enabled =
        co_await bus->property(kA11yBus, kA11yPath, kA11yStatus, kIsEnabled);
    state.accessibility = std::holds_alternative<bool>(enabled) && std::get<bool>(enabled);
  }
  co_return state;
}

asio::awaitable<bool> Permissions::doRequestAccessibility() {
  bool granted = false;
  if (auto bus = options_.sessionBus) {
    co_await bus->setProperty(kA11yBus, kA11yPath, kA11yStatus, kIsEnabled, true);
    const session::Value enabled =
        co_await bus->property(kA11yBus, kA11yPath, kA11yStatus, kIsEnabled);
    granted = std::holds_alternative<bool>(enabled) && std::get<bool>(enabled);
  }
  kLog.notice(std::string("Accessibility request returned ") + (granted ? "1" : "0"));
  co_return granted;
}

asio::awaitable<runtime::Stream<PermissionState>*> Permissions::doUpdates() {
  if (stream_) co_return &*stream_;
  auto [sink, stream] = runtime::makeStream<PermissionState>(4);
  sink_.emplace(std::move(sink));
  stream_.emplace(std::move(stream));
  if (auto bus = options_.sessionBus) {
    // The accessibility switch announces its changes; follow them.
    std::weak_ptr<Alive> alive = alive_;
    std::function<void(session::MessageView&)> onChange = [this, alive](session::MessageView&) {
      if (alive.lock()) asio::co_spawn(strand(), doRefresh(), asio::detached);
    };
    session::Match match{kA11yBus, kA11yPath, "org.freedesktop.DBus.Properties",
                         "PropertiesChanged"};
    try {
      statusWatch_ = co_await bus->subscribe(std::move(match), std::move(onChange));
    } catch (const session::BusError& e) {
      kLog.error(e.what());
    }
  }
  const PermissionState now = co_await doState();
  publish(now);
  co_return &*stream_;
}

asio::awaitable<void> Permissions::doRefresh() {
  const PermissionState now = co_await doState();
  publish(now);
}

void Permissions::publish(const PermissionState& state) {
  if (lastPublished_ && *lastPublished_ == state) return;
  lastPublished_ = state;
  if (sink_) sink_->push(state);
}

}  // namespace tovi::context
