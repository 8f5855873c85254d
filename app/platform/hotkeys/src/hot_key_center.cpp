/*
 * Turns stored shortcuts into passive key grabs on the root window and hands their presses to
 * handlers. registerKey maps the Apple key code through key_positions and the keymap that
 * loadKeyboard reads into a server key code and modifier mask, grabs that pair in each lock
 * combination, and stores it under its name. nativeEventFilter matches incoming key events against
 * the stored pairs, swallows auto-repeat with held_ and releasedAt_, and records the press time. A
 * keyboard or keymap change makes regrabAll release every grab, reload the keyboard and grab
 * again, dropping names that no longer map.
 */
#include "tovi/hotkeys/hot_key_center.h"

#include <atomic>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QtGui/QGuiApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "tovi/hotkeys/key_positions.h"
#include "tovi/log/log.h"

namespace tovi::hotkeys {

namespace {
// Kept outside any instance so the static lastPressTime can read it; relaxed order suffices
// because only the value itself is read.
std::atomic<std::uint32_t> lastPress{0};
}  // namespace
namespace {

const log::Category centerLog{"HotKeyCenter"};
// Appears only in the log text of a refused grab.
constexpr std::uint8_t kBadAccess = 10;
// Compared with the second byte of an XKB event, which carries the event's subtype.
constexpr std::uint8_t kXkbNewKeyboardNotify = 0;  // xcb/xkb.h is not valid C++

}  // namespace

// Null without a running application, without the X11 interface or without a screen; otherwise the
// center is installed as a native event filter, so key events reach nativeEventFilter until the
// destructor removes it.
std::unique_ptr<HotKeyCenter> HotKeyCenter::forApplication() {
  auto* app = qGuiApp;
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  xcb_connection_t* connection = x11->connection();
  // The grabs go on the root of the first screen in the server's setup.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return nullptr;
  auto center = std::make_unique<HotKeyCenter>(connection, screen->root);
  app->installNativeEventFilter(center.get());
  return center;
}

HotKeyCenter::HotKeyCenter(xcb_connection_t* connection, std::uint32_t root)
    : connection_(connection), root_(root) {
  loadKeyboard();
}

// The grabs are released while the connection is still in use, before the keymap and context they
// were computed from are freed.
HotKeyCenter::~HotKeyCenter() {
  unregisterAll();
  if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

// Also called again by regrabAll: the context is kept, and the keymap is replaced only when a new
// one compiles. If compiling fails, the old keymap and the old masks stay. If the modifier query
// fails, all three masks stay zero, so Option and Command shortcuts no longer map.
void HotKeyCenter::loadKeyboard() {
  if (!context_) context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context_) return;
  std::uint8_t eventBase = 0;
  // Yields the event base that nativeEventFilter uses to recognize XKB events; on failure keymap_
  // stays null and every registration reports unknownKey.
  if (!xkb_x11_setup_xkb_extension(
          connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventBase, nullptr)) {
    centerLog.error("The X server has no keyboard extension; hot keys are unavailable");
    return;
  }
  xkbEventBase_ = eventBase;
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection_);
  xkb_keymap* keymap = device >= 0 ? xkb_x11_keymap_new_from_device(context_, connection_, device,
                                                                    XKB_KEYMAP_COMPILE_NO_FLAGS)
                                   : nullptr;
  if (!keymap) return;
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;

  // Which of the eight modifiers hold Alt, Super and Num Lock on this server.
  altMask_ = superMask_ = numLockMask_ = 0;
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
  if (!reply) return;
  const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
  const int perModifier = reply->keycodes_per_modifier;
  // The reply lists eight rows of keycodes_per_modifier key codes: Shift, Lock, Control, then Mod1
  // to Mod5. Row 3 is Mod1, so Alt on Mod1 sets bit 1 << 3 = 8.
  for (int modifier = 3; modifier < 8; ++modifier) {  // Mod1 to Mod5
    for (int k = 0; k < perModifier; ++k) {
      const xcb_keycode_t keycode = keycodes[modifier * perModifier + k];
      // Zero fills the unused slots of a row.
      if (!keycode) continue;
      const xkb_keysym_t* syms = nullptr;
      // Only the symbols of the first layout at its base level are checked.
      const int count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, 0, &syms);
      for (int s = 0; s < count; ++s) {
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << modifier);
        switch (syms[s]) {
          case XKB_KEY_Alt_L:
          case XKB_KEY_Alt_R: altMask_ |= bit; break;
          case XKB_KEY_Super_L:
          case XKB_KEY_Super_R: superMask_ |= bit; break;
          case XKB_KEY_Num_Lock: numLockMask_ |= bit; break;
          default: break;
        }
      }
    }
  }
  std::free(reply);
}

// Control and Shift have fixed bits, while Option and Command take whichever Mod bits loadKeyboard
// found, and mapping fails when no modifier holds Alt or Super. Key codes above 255 fail because
// the core protocol carries 8-bit key codes. Example: control | option = 3 with Alt on Mod1 gives
// mask 4 | 8 = 12. The outputs are written only on success.
bool HotKeyCenter::mapped(const Registration& r, std::uint8_t& keycode, std::uint16_t& mask) const {
  const auto name = xkbKeyName(r.appleKeyCode);
  if (!name || !keymap_) return false;
  const xkb_keycode_t code = xkb_keymap_key_by_name(keymap_, std::string(*name).c_str());
  if (code == XKB_KEYCODE_INVALID || code > 255) return false;
  std::uint16_t m = 0;
  if (r.modifiers & Modifiers::control) m |= XCB_MOD_MASK_CONTROL;
  if (r.modifiers & Modifiers::shift) m |= XCB_MOD_MASK_SHIFT;
  if (r.modifiers & Modifiers::option) {
    if (!altMask_) return false;
    m |= altMask_;
  }
  if (r.modifiers & Modifiers::command) {
    if (!superMask_) return false;
    m |= superMask_;
  }
  keycode = static_cast<std::uint8_t>(code);
  mask = m;
  return true;
}

namespace {

// A grab matches only an exact modifier state, so each shortcut is grabbed once per lock state:
// {0, Lock}, plus Num Lock and Num Lock with Lock when Num Lock is bound. With Num Lock on Mod2
// this is {0, 2, 16, 18}.
std::vector<std::uint16_t> lockVariants(std::uint16_t numLock) {
  std::vector<std::uint16_t> out{0, XCB_MOD_MASK_LOCK};
  if (numLock) {
    out.push_back(numLock);
    out.push_back(static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK));
  }
  return out;
}

}  // namespace

// All checked requests are sent before any is checked, so their replies are awaited together. Any
// error marks the combination taken, and the variants that did succeed are released, so a refusal
// leaves nothing grabbed. Asynchronous modes keep the keyboard from freezing while a grab is
// active.
bool HotKeyCenter::grab(std::uint8_t keycode, std::uint16_t mask) {
  std::vector<xcb_void_cookie_t> cookies;
  for (const std::uint16_t lock : lockVariants(numLockMask_)) {
    cookies.push_back(xcb_grab_key_checked(connection_, 0, root_,
                                           static_cast<std::uint16_t>(mask | lock), keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool taken = false;
  for (const auto cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
      taken = true;  // BadAccess: another client holds the combination
      std::free(error);
    }
  }
  if (taken) ungrab(keycode, mask);
  return !taken;
}

// Unchecked requests only sit in the buffer, so the flush sends them at once.
void HotKeyCenter::ungrab(std::uint8_t keycode, std::uint16_t mask) {
  for (const std::uint16_t lock : lockVariants(numLockMask_)) {
    xcb_ungrab_key(connection_, keycode, root_, static_cast<std::uint16_t>(mask | lock));
  }
  xcb_flush(connection_);
}

// Unregistering first means a failed re-registration leaves the name unregistered and its old grab
// released.
HotKeyCenter::Result HotKeyCenter::registerKey(const QString& name, std::uint16_t appleKeyCode,
                                               std::int64_t modifiers,
                                               std::function<void()> handler) {
  unregister(name);
  Registration r;
  r.appleKeyCode = appleKeyCode;
  r.modifiers = modifiers;
  r.handler = std::move(handler);
  if (!mapped(r, r.keycode, r.mask)) {
    centerLog.error("Registering " + name.toStdString() + " failed: no such key on this keyboard");
    return Result::unknownKey;
  }
  if (!grab(r.keycode, r.mask)) {
    centerLog.error("Registering " + name.toStdString() + " failed with " +
                    std::to_string(kBadAccess));
    return Result::taken;
  }
  registrations_[name] = std::move(r);
  return Result::registered;
}

void HotKeyCenter::unregister(const QString& name) {
  const auto it = registrations_.find(name);
  if (it == registrations_.end()) return;
  // Copied because erase invalidates the iterator it came from.
  const Registration r = it->second;
  registrations_.erase(it);
  ungrab(r.keycode, r.mask);
}

void HotKeyCenter::unregisterAll() {
  // The map is moved out first, so registrations_ is already empty while ungrabbing; clear then
  // gives the moved-from map a defined state.
  const auto all = std::move(registrations_);
  registrations_.clear();
  for (const auto& [name, r] : all) ungrab(r.keycode, r.mask);
  held_.clear();
}

// Ungrabbing must use the key codes, masks and Num Lock mask that were grabbed, so it runs before
// loadKeyboard replaces them. held_ is cleared because a key code may now mean another key.
void HotKeyCenter::regrabAll() {
  for (const auto& [name, r] : registrations_) ungrab(r.keycode, r.mask);
  loadKeyboard();
  for (auto it = registrations_.begin(); it != registrations_.end();) {
    Registration& r = it->second;
    if (mapped(r, r.keycode, r.mask) && grab(r.keycode, r.mask)) {
      ++it;
    } else {
      centerLog.error("Registering " + it->first.toStdString() +
                      " again after a keyboard change failed");
      it = registrations_.erase(it);
    }
  }
  held_.clear();
}

std::uint32_t HotKeyCenter::lastPressTime() { return lastPress.load(std::memory_order_relaxed); }

// Returns true only for key events of a registered key code, which the toolkit then never sees.
bool HotKeyCenter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !message) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The high bit marks an event delivered through SendEvent.
  const std::uint8_t type = event->response_type & 0x7f;

  // Keyboard and modifier mapping changes alter key codes or masks; pointer button mapping changes
  // do not.
  if (type == XCB_MAPPING_NOTIFY) {
    const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
    if (mapping->request != XCB_MAPPING_POINTER && !registrations_.empty()) regrabAll();
    return false;
  }
  if (xkbEventBase_ && type == xkbEventBase_) {
    const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
    if (xkbType == kXkbNewKeyboardNotify && !registrations_.empty()) regrabAll();
    return false;
  }
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;

  const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
  // Grabbed keys are reported on the root window; key events reported on the application's own
  // windows pass through.
  if (key->event != root_) return false;
  const std::uint8_t keycode = key->detail;
  // A release of any registered key code is consumed whatever the modifiers, and its time feeds
  // the repeat test below.
  if (type == XCB_KEY_RELEASE) {
    bool ours = false;
    for (const auto& [name, r] : registrations_) ours = ours || r.keycode == keycode;
    if (!ours) return false;
    held_.erase(keycode);
    releasedAt_[keycode] = key->time;
    return true;
  }
  // Bits above the eighth are mouse button state. With the lock bits removed, Control+Alt pressed
  // with Caps Lock on gives 4 | 8 | 2 = 14, which becomes 12 and matches the registered mask.
  const std::uint16_t state = key->state & 0xff & ~(XCB_MOD_MASK_LOCK | numLockMask_);
  for (const auto& [name, r] : registrations_) {
    if (r.keycode != keycode || r.mask != state) continue;
    // Auto-repeat: a press while the key is held, or one stamped with the time of the release
    // just before it.
    const auto released = releasedAt_.find(keycode);
    const bool repeat = held_.count(keycode) > 0 ||
                        (released != releasedAt_.end() && released->second == key->time);
    held_.insert(keycode);
    // Stored for repeats too, so the time stays as new as the user's last input.
    lastPress.store(key->time, std::memory_order_relaxed);
    if (!repeat && r.handler) {
      const auto handler = r.handler;  // it may change the registrations
      handler();
    }
    return true;
  }
  return false;
}

}  // namespace tovi::hotkeys
