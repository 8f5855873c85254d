/*
 * Reads a server key code back into the stored form. The keymap gives the key's XKB name,
 * appleKeyCode turns that name into the Apple code through the table the hot keys grab with, and
 * the first symbol at base level gives the character. The keymap is read once, in forApplication,
 * and nothing here reloads it.
 */
#include "tovi/hotkeys/keyboard_map.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QtGui/QGuiApplication>
#include <array>

#include "tovi/hotkeys/key_positions.h"

namespace tovi::hotkeys {

// Null off X11 or when the extension or keymap is unavailable; the returned map owns the context
// and keymap, and the context is freed here if no keymap compiles.
std::unique_ptr<KeyboardMap> KeyboardMap::forApplication() {
  auto* app = qGuiApp;
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  xcb_connection_t* connection = x11->connection();
  if (!xkb_x11_setup_xkb_extension(
          connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
    return nullptr;
  }
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return nullptr;
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
  xkb_keymap* keymap = device >= 0 ? xkb_x11_keymap_new_from_device(context, connection, device,
                                                                    XKB_KEYMAP_COMPILE_NO_FLAGS)
                                   : nullptr;
  if (!keymap) {
    xkb_context_unref(context);
    return nullptr;
  }
  return std::unique_ptr<KeyboardMap>(new KeyboardMap(context, keymap));
}

KeyboardMap::~KeyboardMap() {
  xkb_keymap_unref(keymap_);
  xkb_context_unref(context_);
}

// None for a key code outside the keymap or a key without an Apple code. The character comes from
// level 0 of the first layout, so Shift and Alt make no difference.
std::optional<ReadKey> KeyboardMap::read(std::uint32_t serverKeyCode) const {
  const char* name = xkb_keymap_key_get_name(keymap_, serverKeyCode);
  if (!name) return std::nullopt;
  const auto code = appleKeyCode(name);
  if (!code) return std::nullopt;
  ReadKey key{*code, {}};
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(keymap_, serverKeyCode, 0, 0, &syms) > 0) {
    std::array<char, 16> text{};
    // A symbol with no text (F1, arrows) converts to nothing and leaves the character empty.
    if (xkb_keysym_to_utf8(syms[0], text.data(), text.size()) > 0) {
      key.character = QString::fromUtf8(text.data());
    }
  }
  return key;
}

}  // namespace tovi::hotkeys
