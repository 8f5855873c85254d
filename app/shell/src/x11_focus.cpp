/*
 * Talks to the X server through Qt's native XCB connection to read and steer window focus and
 * state by EWMH conventions. Each public function first gets the connection, and returns 0 or
 * false when there is none, as when the application isn't running on X11. Reads are synchronous
 * property or selection-owner round trips against the root window of the first screen. Requests
 * are client messages built and sent to that root by sendToRoot and flushed at once.
 * requestActivation also writes the window's _NET_WM_USER_TIME before sending its request, and
 * atoms are interned anew on every call.
 */
#include "tovi/shell/x11_focus.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace tovi::shell {
namespace {

// Returns null without a QGuiApplication or when Qt's platform isn't X11, because nativeInterface
// gives null then; every caller treats null as "not on X11".
xcb_connection_t* connection() {
  if (!qGuiApp) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// Interns synchronously with only_if_exists 0, so the server creates the atom if needed; a failed
// round trip gives XCB_ATOM_NONE. The reply is allocated by xcb and must be freed here.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t a = reply->atom;
  std::free(reply);
  return a;
}

// Takes the root of the first screen in the setup, whatever screen a given window is on.
xcb_window_t rootOf(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

}  // namespace

// Reads one 32-bit item of _NET_ACTIVE_WINDOW from the root; 0 stands for no connection, no reply,
// a property of another type or an empty property.
std::uint32_t activeWindow() {
  auto* c = connection();
  if (!c) return 0;
  const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
  auto cookie = xcb_get_property(c, 0, rootOf(c), active, XCB_ATOM_WINDOW, 0, 1);
  auto* reply = xcb_get_property_reply(c, cookie, nullptr);
  if (!reply) return 0;
  std::uint32_t window = 0;
  // The length check keeps an empty or absent property (length 0) from being read through the
  // value pointer.
  if (reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
    window = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return window;
}

// Sends a client message about `window` to the root, as EWMH requests are made.
bool sendToRoot(std::uint32_t window, const char* type, std::array<std::uint32_t, 5> data) {
  auto* c = connection();
  // Window 0 is refused, so activeWindow's "none" result can't be passed on as a target.
  if (!c || window == 0) return false;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  // Format 32 makes data32 the payload, five 32-bit items, which is why data holds exactly five.
  event.format = 32;
  event.window = window;
  event.type = atom(c, type);
  for (std::size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
  // Sent to the root with both substructure masks, the way EWMH requests reach the window manager
  // that selects redirection on the root.
  xcb_send_event(c, 0, rootOf(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  // Flushed so the request leaves now rather than at Qt's next flush.
  xcb_flush(c);
  return true;
}

bool activateWindow(std::uint32_t window) {
  // A request on the user's behalf, as a pager makes it.
  return sendToRoot(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
}

bool requestActivation(std::uint32_t window, std::uint32_t timestamp) {
  auto* c = connection();
  if (!c || window == 0) return false;
  // The window's own user time as well: window managers compare it with the focused window's.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_USER_TIME"),
                      XCB_ATOM_CARDINAL, 32, 1, &timestamp);
  // Source indication 1 carries the same timestamp that was just stored as the window's user time.
  return sendToRoot(window, "_NET_ACTIVE_WINDOW", {1, timestamp, 0, 0, 0});
}

bool skipTaskbarAndPager(std::uint32_t window) {
  auto* c = connection();
  if (!c) return false;
  // Action 1 adds both states in one message; the fourth item, 1, is the source indication.
  return sendToRoot(window, "_NET_WM_STATE",
                    {1 /* add */, atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                     atom(c, "_NET_WM_STATE_SKIP_PAGER"), 1, 0});
}

bool compositorRunning() {
  auto* c = connection();
  if (!c) return false;
  // atom() creates the atom if it is missing, so NONE here only means the intern round trip
  // failed.
  const xcb_atom_t selection = atom(c, "_NET_WM_CM_S0");
  if (selection == XCB_ATOM_NONE) return false;
  auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  if (!reply) return false;
  // Any owner of the selection counts as a running compositor; a failed reply reads as none.
  const bool owned = reply->owner != XCB_WINDOW_NONE;
  std::free(reply);
  return owned;
}

}  // namespace tovi::shell
