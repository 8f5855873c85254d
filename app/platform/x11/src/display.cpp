/*
 * Connects to an X server and keeps one background thread reading its events, while the query
 * methods answer questions about monitors, the active window, titles, PIDs, app identity, stacking
 * order and idle time over the same connection. The event thread turns root property, structure
 * and RandR changes into published events, bumps stackingGeneration_, and drops per-window cache
 * entries on DestroyNotify. The query methods fill those caches of PID, identity and client
 * window, and each shared map group has its own mutex. Display::open must build it, because it
 * starts the event thread and subscribe relies on shared ownership.
 */
#include "tovi/x11/display.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tovi::x11 {

namespace {

// Owns a reply that xcb allocated with malloc and frees it on scope exit, so every early return
// below releases it. A failed request leaves a null pointer, which tests false.
template <class T>
struct Reply {
  T* p = nullptr;
  explicit Reply(T* r) : p(r) {}
  Reply(const Reply&) = delete;
  ~Reply() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// The lead byte gives the sequence length from 1 to 4, and each following byte must match
// 10xxxxxx. A sequence that would run past n fails.
bool validUtf8(const char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xE  ? 3
                      : (c >> 3) == 0x1E ? 4
                                         : 0;
    // A lead of C0 or C1 could only spell ASCII in two bytes, so it is refused. A lead that
    // matches no pattern, such as a lone continuation byte or F8 and above, gets len 0.
    if (len == 0 || i + len > n || (len == 2 && c < 0xC2)) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// A STRING property is Latin-1 by the book, but many programs store UTF-8 in it: text that reads
// as UTF-8 is taken as such.
std::string latin1ToUtf8(const char* s, std::size_t n) {
  // Example: the single byte E9 is Latin-1 é. Its high nibble makes it look like a three-byte
  // lead, but the string ends first, so the check fails and the loop writes C3 A9.
  if (validUtf8(s, n)) return std::string(s, n);
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      // Bytes 80 to FF are code points below U+0100, which UTF-8 writes as 110000xx followed by
      // 10xxxxxx.
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

struct Display::Private {
  std::thread thread;
  // Set by eventLoop on its own thread. unsubscribe compares against it to spot calls made from
  // inside a handler.
  std::thread::id threadId;
  std::atomic<bool> stopping{false};
  // The target of the destructor's wake message. It is paired with wakeAtom as the message type.
  xcb_window_t wakeWindow = 0;
  xcb_atom_t wakeAtom = 0;

  std::mutex atomsMutex;
  std::unordered_map<std::string, xcb_atom_t> atoms;
  // The reverse map also stores monitor name atoms that monitors() looks up, so later calls skip
  // GetAtomName.
  std::unordered_map<xcb_atom_t, std::string> atomNames;

  std::mutex subscribersMutex;  // the list
  std::mutex dispatchMutex;     // held while handlers run
  std::uint64_t nextId = 1;
  // Handlers are held through shared_ptr so publish can keep a copied handler alive even after
  // unsubscribe erases its map entry.
  std::map<std::uint64_t, std::shared_ptr<std::function<void(const Event&)>>> subscribers;

  // The base code of RandR events. It stays 0 when the extension is absent, and handleEvent reads
  // 0 as "no RandR".
  std::uint8_t randrFirstEvent = 0;
  // True only for RandR 1.5 or later, which provides GetMonitors.
  bool randrMonitors = false;
  bool xres = false;
  bool screensaver = false;
  // The one non-root window that has PropertyChange selected by this connection. It is 0 when none
  // is selected.
  xcb_window_t watchedActive = 0;  // event thread only

  std::mutex cacheMutex;
  std::unordered_map<xcb_window_t, xcb_window_t> clientOf;  // top-level → client
  std::unordered_map<xcb_window_t, std::int32_t> pidOf;
  std::unordered_map<xcb_window_t, AppIdentity> identityOf;
};

Display::Display() : d_(std::make_unique<Private>()) {}

std::shared_ptr<Display> Display::open(const std::string& name,
                                       std::shared_ptr<AppIdentityResolver> resolver) {
  std::shared_ptr<Display> display(new Display());
  int screenNumber = 0;
  // An empty name passes null, so xcb reads DISPLAY itself. screenNumber receives the screen that
  // the display name selects.
  display->connection_ = xcb_connect(name.empty() ? nullptr : name.c_str(), &screenNumber);
  xcb_connection_t* c = display->connection_;
  if (!c || xcb_connection_has_error(c)) {
    throw X11Error("Cannot connect to the X display " +
                   (name.empty() ? std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY")
                                                                      : "(DISPLAY unset)")
                                 : name));
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Advances the roots iterator to the selected screen. rem drops to 0 if the server has fewer
  // screens.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) throw X11Error("The X display has no screen " + std::to_string(screenNumber));
  display->root_ = it.data->root;
  display->resolver_ = resolver ? std::move(resolver) : std::make_shared<AppIdentityResolver>();
  auto& d = *display->d_;

  // Asks for version 1.5. The server answers with its own version, which decides whether
  // GetMonitors can be used.
  if (const auto* ext = xcb_get_extension_data(c, &xcb_randr_id); ext && ext->present) {
    Reply<xcb_randr_query_version_reply_t> v(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    d.randrFirstEvent = ext->first_event;
    // Example: a server reporting 1.6 or 2.0 gives true. A server reporting 1.4 gives false, so
    // monitors() falls back to the whole root.
    d.randrMonitors =
        v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
    xcb_randr_select_input(c, display->root_,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  }
  if (const auto* ext = xcb_get_extension_data(c, &xcb_res_id); ext && ext->present) {
    Reply<xcb_res_query_version_reply_t> v(
        xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    // XRes 1.2 is needed for QueryClientIds, which windowPid uses when _NET_WM_PID is missing.
    d.xres = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  if (const auto* ext = xcb_get_extension_data(c, &xcb_screensaver_id); ext && ext->present)
    d.screensaver = true;

  // Structure changes of the root itself come as a ConfigureNotify on it: RandR monitor changes
  // (xrandr --setmonitor) send nothing else.
  const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // PropertyChange on the root reports the active window and client lists. StructureNotify reports
  // the root's own ConfigureNotify, and SubstructureNotify reports top-level create, map, reparent
  // and similar events that bump stackingGeneration_.
  xcb_change_window_attributes(c, display->root_, XCB_CW_EVENT_MASK, &rootMask);

  // A window of our own, never mapped, that the destructor sends a message to so the event
  // thread wakes up.
  d.wakeWindow = xcb_generate_id(c);
  const std::uint32_t overrideRedirect = 1;
  // The window is InputOnly and override-redirect, so no window manager frames or maps it.
  // stacking() skips InputOnly windows, so it never shows up there.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, d.wakeWindow, display->root_, -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                    &overrideRedirect);
  d.wakeAtom = display->atom("_TOVI_WAKE");
  // Interns these atoms up front so the atom() calls in handleEvent find them cached instead of
  // making a round trip on the event thread.
  for (const char* n :
       {"_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "WM_NAME", "UTF8_STRING", "_NET_WM_PID", "WM_CLASS",
        "WM_STATE", "_GTK_APPLICATION_ID", "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"})
    display->atom(n);
  // The loop only reacts to later _NET_ACTIVE_WINDOW changes, so the window that is active now is
  // watched here.
  if (const auto active = display->activeWindow()) display->watchActiveWindow(*active);
  // Sends the event-mask changes before the thread starts blocking on the connection.
  xcb_flush(c);
  // The thread holds only a raw pointer, so it never keeps the Display alive. The destructor joins
  // the thread before the connection closes, so the pointer stays valid for the thread's whole
  // life.
  d.thread = std::thread([raw = display.get()] { raw->eventLoop(); });
  return display;
}

Display::~Display() {
  // The thread starts last in open, so a throw earlier in open destroys the Display with no thread
  // to stop.
  if (d_->thread.joinable()) {
    // Set before the message goes out so that the loop sees it when the wake event arrives.
    d_->stopping = true;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = d_->wakeWindow;
    ev.type = d_->wakeAtom;
    // With an empty event mask, X sends the event to the client that created the window, which is
    // this connection. eventLoop recognises the wake message by its window.
    xcb_send_event(connection_, 0, d_->wakeWindow, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(connection_);
    d_->thread.join();
  }
  // Runs only after the join, so the event thread is never reading from a closed connection.
  if (connection_) xcb_disconnect(connection_);
}

// Looks up the cache first, then interns the name with no lock held, so other lookups are not
// blocked during the round trip. If two threads intern the same name, both get the same atom and
// emplace keeps the first entry. A failed request returns NONE and is not cached, so the next call
// tries again.
std::uint32_t Display::atom(const char* name) {
  {
    std::lock_guard lock(d_->atomsMutex);
    if (auto it = d_->atoms.find(name); it != d_->atoms.end()) return it->second;
  }
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
      nullptr));
  if (!r) return XCB_ATOM_NONE;
  std::lock_guard lock(d_->atomsMutex);
  d_->atoms.emplace(name, r->atom);
  d_->atomNames.emplace(r->atom, name);
  return r->atom;
}

// ---- events ----

void Display::eventLoop() {
  d_->threadId = std::this_thread::get_id();
  // A null event means the connection broke, which ends the loop and the thread.
  while (xcb_generic_event_t* ev = xcb_wait_for_event(connection_)) {
    // Masking with 0x7f clears the bit that marks events delivered through SendEvent, which is how
    // the wake message arrives.
    const bool wake = (ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                      reinterpret_cast<xcb_client_message_event_t*>(ev)->window == d_->wakeWindow;
    if (!wake) handleEvent(ev);
    std::free(ev);
    // Checked after every event, so the wake message, or any event that arrives after stopping is
    // set, ends the loop.
    if (d_->stopping) break;
  }
}

// Replaces this connection's whole event mask on the window: the old window goes back to no
// events, and the new one gets PropertyChange so its title changes arrive. The root is skipped so
// the mask set in open is not overwritten.
void Display::watchActiveWindow(WindowId window) {
  const xcb_window_t old = d_->watchedActive;
  if (old == window) return;
  if (old != 0) {
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, old, XCB_CW_EVENT_MASK, &none);
  }
  d_->watchedActive = window;
  if (window != 0 && window != root_) {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
  }
  xcb_flush(connection_);
}

void Display::handleEvent(void* raw) {
  auto* ev = static_cast<xcb_generic_event_t*>(raw);
  const std::uint8_t type = ev->response_type & 0x7f;
  switch (type) {
    case XCB_PROPERTY_NOTIFY: {
      auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev);
      if (p->window == root_) {
        if (p->atom == atom("_NET_ACTIVE_WINDOW")) {
          // Re-reads the property instead of trusting the event. An unset or zero value gives 0,
          // which drops the watch.
          const WindowId active = activeWindow().value_or(0);
          watchActiveWindow(active);
          publish({EventKind::activeWindowChanged, active});
        } else if (p->atom == atom("_NET_CLIENT_LIST_STACKING") ||
                   p->atom == atom("_NET_CLIENT_LIST")) {
          // The client lists changed, so any earlier stacking() result may now be out of date.
          ++stackingGeneration_;
        }
      } else if (p->window == d_->watchedActive &&
                 (p->atom == atom("_NET_WM_NAME") || p->atom == XCB_ATOM_WM_NAME)) {
        publish({EventKind::titleChanged, p->window});
      }
      return;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
      {
        std::lock_guard lock(d_->cacheMutex);
        // If the destroyed window is a cached frame, its client's entries go too. The direct
        // erases below cover a client window that is destroyed by itself.
        if (auto it = d_->clientOf.find(e->window); it != d_->clientOf.end()) {
          d_->pidOf.erase(it->second);
          d_->identityOf.erase(it->second);
          d_->clientOf.erase(it);
        }
        d_->pidOf.erase(e->window);
        d_->identityOf.erase(e->window);
      }
      // Forgetting the window keeps watchActiveWindow from later changing the mask of a window
      // that no longer exists.
      if (e->window == d_->watchedActive) d_->watchedActive = 0;
      ++stackingGeneration_;
      return;
    }
    case XCB_CONFIGURE_NOTIFY:
      ++stackingGeneration_;
      // A ConfigureNotify on the root covers screen resizes and RandR monitor edits.
      if (reinterpret_cast<xcb_configure_notify_event_t*>(ev)->window == root_)
        publish({EventKind::monitorsChanged, 0});
      return;
    case XCB_CREATE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
    case XCB_GRAVITY_NOTIFY: ++stackingGeneration_; return;
    default: break;
  }
  // RandR event codes are offsets from its base: ScreenChangeNotify is base plus 0, and Notify
  // (CRTC and output changes) is base plus 1.
  if (d_->randrFirstEvent != 0 && (type == d_->randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                   type == d_->randrFirstEvent + XCB_RANDR_NOTIFY)) {
    ++stackingGeneration_;
    publish({EventKind::monitorsChanged, 0});
  }
}

void Display::publish(const Event& event) {
  std::vector<std::shared_ptr<std::function<void(const Event&)>>> handlers;
  {
    std::lock_guard lock(d_->subscribersMutex);
    // Handlers are copied under the lock and called after it is released, so a handler can
    // subscribe or unsubscribe without deadlocking on subscribersMutex.
    for (auto& [id, h] : d_->subscribers) handlers.push_back(h);
  }
  // Held across the whole round of calls. An unsubscribe from another thread blocks on it until
  // the round ends.
  std::lock_guard running(d_->dispatchMutex);
  for (auto& h : handlers) {
    bool live;
    {
      std::lock_guard lock(d_->subscribersMutex);
      live = false;
      // Rechecks by pointer identity before each call. Example: if handlers A and B are copied and
      // A unsubscribes B, then B is no longer in the map and is skipped.
      for (auto& [id, other] : d_->subscribers) live = live || other == h;
    }
    if (live) (*h)(event);
  }
}

Display::Subscription Display::subscribe(std::function<void(const Event&)> handler) {
  std::lock_guard lock(d_->subscribersMutex);
  // Ids start at 1 because a Subscription uses id 0 to mean empty.
  const std::uint64_t id = d_->nextId++;
  d_->subscribers.emplace(id,
                          std::make_shared<std::function<void(const Event&)>>(std::move(handler)));
  // Holds a weak reference, so a Subscription never keeps the Display alive.
  return Subscription(weak_from_this(), id);
}

void Display::unsubscribe(std::uint64_t id) {
  {
    std::lock_guard lock(d_->subscribersMutex);
    d_->subscribers.erase(id);
  }
  // Wait for a handler call in flight, unless this is that very call.
  if (std::this_thread::get_id() != d_->threadId) std::lock_guard running(d_->dispatchMutex);
}

Display::Subscription::Subscription(Subscription&& o) noexcept
    : display_(std::move(o.display_)), id_(std::exchange(o.id_, 0)) {}

Display::Subscription& Display::Subscription::operator=(Subscription&& o) noexcept {
  if (this != &o) {
    reset();
    display_ = std::move(o.display_);
    id_ = std::exchange(o.id_, 0);
  }
  return *this;
}

Display::Subscription::~Subscription() { reset(); }

void Display::Subscription::reset() {
  if (id_ == 0) return;
  // If the Display is already gone, there is nothing to remove.
  if (auto d = display_.lock()) d->unsubscribe(id_);
  id_ = 0;
  display_.reset();
}

// ---- monitors ----

Rect Display::screenBounds() const {
  Reply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
  // A failed request gives an empty Rect, which monitors() treats as no screen.
  if (!g) return {};
  return {0, 0, g->width, g->height};
}

std::vector<Monitor> Display::monitors() {
  std::vector<Monitor> out;
  if (d_->randrMonitors) {
    Reply<xcb_randr_get_monitors_reply_t> r(xcb_randr_get_monitors_reply(
        connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr));
    if (r) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(r.p); it.rem;
           xcb_randr_monitor_info_next(&it)) {
        const auto* m = it.data;
        Monitor mon;
        // The monitor's name atom serves as its id.
        mon.id = m->name;
        mon.bounds = {m->x, m->y, m->width, m->height};
        mon.primary = m->primary != 0;
        {
          std::lock_guard lock(d_->atomsMutex);
          if (auto n = d_->atomNames.find(m->name); n != d_->atomNames.end()) mon.name = n->second;
        }
        // A name not found in the cache is fetched with GetAtomName and stored in atomNames for
        // next time.
        if (mon.name.empty()) {
          Reply<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(
              connection_, xcb_get_atom_name(connection_, m->name), nullptr));
          if (n) {
            mon.name.assign(xcb_get_atom_name_name(n.p),
                            std::size_t(xcb_get_atom_name_name_length(n.p)));
            std::lock_guard lock(d_->atomsMutex);
            d_->atomNames.emplace(m->name, mon.name);
          }
        }
        if (!mon.bounds.empty()) out.push_back(std::move(mon));
      }
    }
  }
  // Used when RandR 1.5 is missing, the request fails, or every monitor had empty bounds: the
  // whole root becomes monitor 0, named "screen".
  if (out.empty()) {
    Monitor whole;
    whole.id = 0;
    whole.name = "screen";
    whole.bounds = screenBounds();
    whole.primary = true;
    if (!whole.bounds.empty()) out.push_back(std::move(whole));
  }
  return out;
}

std::optional<MonitorId> Display::monitorUnderPointer() {
  const auto list = monitors();
  if (list.empty()) return std::nullopt;
  Reply<xcb_query_pointer_reply_t> p(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
  // When same_screen is false the pointer is on another screen and its coordinates do not apply
  // here.
  if (p && p->same_screen) {
    for (const auto& m : list)
      if (m.bounds.contains(p->root_x, p->root_y)) return m.id;
  }
  // Falls back to the primary monitor, and to the first one if none is primary.
  for (const auto& m : list)
    if (m.primary) return m.id;
  return list.front().id;
}

std::optional<MonitorId> Display::activeMonitor() {
  const auto active = activeWindow();
  if (!active) return std::nullopt;
  const auto bounds = windowBounds(*active);
  if (!bounds || bounds->empty()) return std::nullopt;
  std::optional<MonitorId> best;
  // Picks the monitor with the largest overlap. Example: a 100×100 window with 60 columns on
  // monitor A and 40 on monitor B gives areas 6000 and 4000, so A wins. With no overlap at all,
  // the result is nullopt because the comparison is strict.
  std::int64_t bestArea = 0;
  for (const auto& m : monitors()) {
    const std::int64_t area = m.bounds.intersected(*bounds).area();
    if (area > bestArea) {
      best = m.id;
      bestArea = area;
    }
  }
  return best;
}

// ---- windows ----

std::optional<WindowId> Display::activeWindow() {
  // Reads one 32-bit item, which is the only window id the property holds.
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
      nullptr));
  if (!r || r->type != XCB_ATOM_WINDOW || r->format != 32 || xcb_get_property_value_length(r.p) < 4)
    return std::nullopt;
  const auto w = *static_cast<const xcb_window_t*>(xcb_get_property_value(r.p));
  if (w == 0) return std::nullopt;
  return w;
}

std::optional<std::string> Display::windowTitle(WindowId window) {
  // Both requests are sent before waiting for either reply, so the two cost one round trip. The
  // length is 16384 units of 4 bytes, so titles are capped at 64 KiB.
  auto cookieNet =
      xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 16384);
  auto cookieOld = xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME,
                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 16384);
  Reply<xcb_get_property_reply_t> net(xcb_get_property_reply(connection_, cookieNet, nullptr));
  Reply<xcb_get_property_reply_t> old(xcb_get_property_reply(connection_, cookieOld, nullptr));
  if (net && net->format == 8 && net->type == atom("UTF8_STRING")) {
    const auto* v = static_cast<const char*>(xcb_get_property_value(net.p));
    return std::string(v, std::size_t(xcb_get_property_value_length(net.p)));
  }
  // WM_NAME of type STRING goes through the Latin-1 conversion, and any other type is returned as
  // its raw bytes.
  if (old && old->format == 8 && old->type != XCB_ATOM_NONE) {
    const auto* v = static_cast<const char*>(xcb_get_property_value(old.p));
    const auto n = std::size_t(xcb_get_property_value_length(old.p));
    if (old->type == XCB_ATOM_STRING) return latin1ToUtf8(v, n);
    return std::string(v, n);
  }
  return std::nullopt;
}

std::int32_t Display::windowPid(WindowId window) {
  {
    std::lock_guard lock(d_->cacheMutex);
    if (auto it = d_->pidOf.find(window); it != d_->pidOf.end()) return it->second;
  }
  std::int32_t pid = 0;
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
      nullptr));
  if (r && r->format == 32 && xcb_get_property_value_length(r.p) >= 4)
    pid = std::int32_t(*static_cast<const std::uint32_t*>(xcb_get_property_value(r.p)));
  // XRes asks the server which local process owns the window's client connection.
  if (pid <= 0 && d_->xres) {
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(
        connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr));
    if (ids) {
      for (auto it = xcb_res_query_client_ids_ids_iterator(ids.p); it.rem;
           xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
          pid = std::int32_t(*xcb_res_client_id_value_value(it.data));
          break;
        }
      }
    }
  }
  if (pid < 0) pid = 0;
  std::lock_guard lock(d_->cacheMutex);
  // Caps the cache by clearing it entirely. Entries refill on demand.
  if (d_->pidOf.size() > 8192) d_->pidOf.clear();
  d_->pidOf[window] = pid;
  return pid;
}

WindowOwnerHints Display::ownerHints(WindowId window) {
  WindowOwnerHints hints;
  auto gtk = xcb_get_property(connection_, 0, window, atom("_GTK_APPLICATION_ID"),
                              XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  // Both requests go out before either reply. The length is 256 units of 4 bytes, which is 1024
  // bytes.
  auto cls = xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
  Reply<xcb_get_property_reply_t> g(xcb_get_property_reply(connection_, gtk, nullptr));
  Reply<xcb_get_property_reply_t> c(xcb_get_property_reply(connection_, cls, nullptr));
  if (g && g->format == 8)
    hints.gtkApplicationId.assign(static_cast<const char*>(xcb_get_property_value(g.p)),
                                  std::size_t(xcb_get_property_value_length(g.p)));
  if (c && c->format == 8) {
    const auto* v = static_cast<const char*>(xcb_get_property_value(c.p));
    const auto n = std::size_t(xcb_get_property_value_length(c.p));
    const std::string all(v, n);
    // WM_CLASS is the instance name, a NUL, the class name and a NUL. Example: "term\0Term\0"
    // gives instance "term" and class "Term". A value with no NUL becomes the instance, and the
    // class stays empty.
    const auto nul = all.find('\0');
    hints.wmInstance = all.substr(0, nul);
    if (nul != std::string::npos) {
      hints.wmClass = all.substr(nul + 1);
      if (const auto end = hints.wmClass.find('\0'); end != std::string::npos)
        hints.wmClass.resize(end);
    }
  }
  hints.pid = windowPid(window);
  return hints;
}

AppIdentity Display::identify(WindowId window) {
  {
    std::lock_guard lock(d_->cacheMutex);
    // A cache hit skips both the property reads and the resolver. A miss calls the resolver with
    // no lock held.
    if (auto it = d_->identityOf.find(window); it != d_->identityOf.end()) return it->second;
  }
  AppIdentity identity = resolver_->resolve(ownerHints(window));
  std::lock_guard lock(d_->cacheMutex);
  if (d_->identityOf.size() > 8192) d_->identityOf.clear();
  d_->identityOf[window] = identity;
  return identity;
}

std::optional<Rect> Display::windowBounds(WindowId window) {
  // Up to the child of the root: the frame the window manager put around it, if any.
  xcb_window_t top = window;
  // Climbs at most 16 parents. If that limit is reached, the window reached so far is measured.
  for (int depth = 0; depth < 16; ++depth) {
    Reply<xcb_query_tree_reply_t> t(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr));
    if (!t) return std::nullopt;
    // Stops once the parent is the root, so the geometry of top is already in root coordinates.
    if (t->parent == root_ || t->parent == XCB_WINDOW_NONE) break;
    top = t->parent;
  }
  Reply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, top), nullptr));
  if (!g) return std::nullopt;
  // The border counts on both sides. Example: an 800×600 frame with a 2-pixel border gives
  // 804×604.
  return Rect{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
}

std::optional<FrontmostWindow> Display::frontmost() {
  const auto active = activeWindow();
  if (!active) return std::nullopt;
  FrontmostWindow f;
  f.window = *active;
  f.pid = windowPid(*active);
  f.app = identify(*active);
  f.title = windowTitle(*active);
  // An empty Rect stands for bounds that could not be read.
  f.bounds = windowBounds(*active).value_or(Rect{});
  return f;
}

std::vector<StackedWindow> Display::stacking() {
  std::vector<StackedWindow> out;
  // QueryTree lists the root's children in stacking order, bottom first.
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
  if (!tree) return out;
  const int n = xcb_query_tree_children_length(tree.p);
  const xcb_window_t* children = xcb_query_tree_children(tree.p);
  std::vector<xcb_get_window_attributes_cookie_t> attrs(std::size_t(std::max(n, 0)));
  std::vector<xcb_get_geometry_cookie_t> geoms(attrs.size());
  // Every attribute and geometry request goes out before any reply is read, so all children
  // together cost about one round trip.
  for (int i = 0; i < n; ++i) {
    attrs[std::size_t(i)] = xcb_get_window_attributes(connection_, children[i]);
    geoms[std::size_t(i)] = xcb_get_geometry(connection_, children[i]);
  }
  const xcb_atom_t wmState = atom("WM_STATE");
  for (int i = 0; i < n; ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(connection_, attrs[std::size_t(i)], nullptr));
    Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(connection_, geoms[std::size_t(i)], nullptr));
    // Skips windows that are not viewable, and InputOnly windows, which include the wake window.
    if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE ||
        a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
      continue;
    StackedWindow w;
    w.topLevel = children[i];
    w.bounds = {g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
    w.overrideRedirect = a->override_redirect != 0;
    // A depth-32 window carries alpha, so it does not hide what lies below it.
    w.opaque = g->depth != 32;
    out.push_back(w);
  }
  // The application's window inside each frame: the one carrying WM_STATE, at most three levels
  // down.
  for (auto& w : out) {
    {
      std::lock_guard lock(d_->cacheMutex);
      if (auto it = d_->clientOf.find(w.topLevel); it != d_->clientOf.end()) w.client = it->second;
    }
    if (w.client != 0) continue;
    w.client = w.topLevel;
    // Override-redirect windows such as menus are not framed and have no WM_STATE, so each is its
    // own client.
    if (w.overrideRedirect) {
      std::lock_guard lock(d_->cacheMutex);
      d_->clientOf[w.topLevel] = w.topLevel;
      continue;
    }
    std::vector<xcb_window_t> level{w.topLevel};
    bool found = false;
    // Searches breadth-first from the top-level down at most three levels below it. The first
    // window with WM_STATE in level order wins.
    for (int depth = 0; depth < 4 && !level.empty() && !found; ++depth) {
      std::vector<xcb_get_property_cookie_t> cookies;
      for (auto win : level)
        cookies.push_back(xcb_get_property(connection_, 0, win, wmState, wmState, 0, 0));
      for (std::size_t k = 0; k < level.size(); ++k) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(connection_, cookies[k], nullptr));
        if (!found && r && r->type == wmState) {
          w.client = level[k];
          found = true;
        }
      }
      if (found) break;
      std::vector<xcb_window_t> next;
      for (auto win : level) {
        Reply<xcb_query_tree_reply_t> t(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, win), nullptr));
        if (!t) continue;
        const auto* kids = xcb_query_tree_children(t.p);
        next.insert(next.end(), kids, kids + xcb_query_tree_children_length(t.p));
      }
      level = std::move(next);
    }
    // Only found clients are cached. A frame whose client was not found keeps topLevel as its
    // client and is searched again on the next call.
    if (found) {
      std::lock_guard lock(d_->cacheMutex);
      if (d_->clientOf.size() > 8192) d_->clientOf.clear();
      d_->clientOf[w.topLevel] = w.client;
    }
  }
  for (auto& w : out) {
    w.pid = windowPid(w.client);
    // Falls back to the frame's PID when the client window has none.
    if (w.pid == 0 && w.client != w.topLevel) w.pid = windowPid(w.topLevel);
  }
  return out;
}

// Returns the server's count of milliseconds since the last user input.
std::optional<std::chrono::milliseconds> Display::idleTime() {
  if (!d_->screensaver) return std::nullopt;
  Reply<xcb_screensaver_query_info_reply_t> r(xcb_screensaver_query_info_reply(
      connection_, xcb_screensaver_query_info(connection_, root_), nullptr));
  if (!r) return std::nullopt;
  return std::chrono::milliseconds(r->ms_since_user_input);
}

}  // namespace tovi::x11
