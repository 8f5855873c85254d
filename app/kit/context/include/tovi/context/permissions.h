#pragma once
// The two things Tovi needs the desktop to allow: reading the screen and reading the focused
// window's text through the accessibility bus.
#include "tovi/runtime/actor.h"
#include "tovi/runtime/stream.h"
#include "tovi/session/bus.h"

#include <asio/awaitable.hpp>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace tovi::context {

enum class PermissionKind { screenRecording, accessibility };

// Every kind, in order.
std::span<const PermissionKind> allPermissionKinds();
QString rawValue(PermissionKind kind);
// Exact, case-sensitive: "screenRecording" or "accessibility".
std::optional<PermissionKind> permissionKindFromRaw(const QString& raw);
QString displayName(PermissionKind kind);

struct PermissionState {
  bool screenRecording = false;
  bool accessibility = false;
  bool isGranted(PermissionKind kind) const {
    return kind == PermissionKind::screenRecording ? screenRecording : accessibility;
  }
  friend bool operator==(const PermissionState&, const PermissionState&) = default;
};

// Screen capture is granted when the session is not a Wayland one, the X display can be reached
// and a 1x1 grab of its root works. Accessibility is granted while the
// accessibility bus's org.a11y.Status.IsEnabled is true; requesting it sets that property.
// There is no settings pane to open: instructions() says what to do instead.
class Permissions : public runtime::Actor {
 public:
  struct Options {
    std::function<bool()> screenCapture = &Permissions::screenRecordingGranted;
    // The session bus that carries org.a11y.Bus; none: accessibility is never granted.
    std::shared_ptr<session::Bus> sessionBus;
  };
  // The X display of $DISPLAY and this session's bus.
  static Options defaults();

  explicit Permissions(Options options);
  ~Permissions();

  asio::awaitable<PermissionState> state();
  // Nothing to ask on this system: answers whether the screen can be captured now.
  asio::awaitable<bool> requestScreenRecording();
  // Turns accessibility on for the session and answers whether it is on now.
  asio::awaitable<bool> requestAccessibility();
  // What the user can do to grant the permission.
  static QString instructions(PermissionKind kind);

  // The one stream of states: the first value is the state when it was made, then each new
  // state that differs from the last one sent; it keeps the newest 4. Later calls return the
  // same stream (once taken, the stream is the caller's).
  asio::awaitable<runtime::Stream<PermissionState>*> updates();
  // Reads the state again and publishes it when it changed (the shell calls it when one of its
  // windows becomes active, as the user may have changed something elsewhere).
  asio::awaitable<void> refresh();

  // False in a Wayland session (see isWaylandSession), where only X11 applications' windows can
  // be captured and every other window comes out black.
  static bool screenRecordingGranted();

  // Whether the desktop session is a Wayland one: XDG_SESSION_TYPE is "wayland", or
  // WAYLAND_DISPLAY is set and the session type is not "x11". `environment` reads a variable
  // (nothing when unset).
  static bool isWaylandSession(
      const std::function<std::optional<QString>(const char*)>& environment = processEnvironment);
  // Why the screen cannot be recorded here, in the user's words; nothing when it can.
  static std::optional<QString> screenRecordingProblem();
  static std::optional<QString> processEnvironment(const char* name);

 private:
  asio::awaitable<PermissionState> doState();
  asio::awaitable<bool> doRequestAccessibility();
  asio::awaitable<runtime::Stream<PermissionState>*> doUpdates();
  asio::awaitable<void> doRefresh();
  void publish(const PermissionState& state);

  struct Alive {};
  Options options_;
  std::optional<runtime::StreamSink<PermissionState>> sink_;
  std::optional<runtime::Stream<PermissionState>> stream_;
  std::optional<PermissionState> lastPublished_;
  std::uint64_t statusWatch_ = 0;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

}  // namespace tovi::context
