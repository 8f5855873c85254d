#pragma once
// Reading a pressed key back into the stored form: the server's key code becomes the Apple
// virtual key code of the key at that position (the table the hot keys grab with), together with
// the character the key types with no modifier held (Alt+A reads as "a", Shift+1 as "1").
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

struct xkb_context;
struct xkb_keymap;

namespace tovi::hotkeys {

struct ReadKey {
  std::uint16_t appleKeyCode = 0;
  QString character;  // may be empty (a key that types nothing)
  friend bool operator==(const ReadKey&, const ReadKey&) = default;
};

class KeyboardMap {
 public:
  // The keyboard of the running QGuiApplication's X connection; none off X11.
  static std::unique_ptr<KeyboardMap> forApplication();
  ~KeyboardMap();
  KeyboardMap(const KeyboardMap&) = delete;
  KeyboardMap& operator=(const KeyboardMap&) = delete;

  // None for a key with no place in the stored form (a modifier, a key Apple keyboards lack).
  std::optional<ReadKey> read(std::uint32_t serverKeyCode) const;

 private:
  KeyboardMap(xkb_context* context, xkb_keymap* keymap) : context_(context), keymap_(keymap) {}
  xkb_context* context_;
  xkb_keymap* keymap_;
};

}  // namespace tovi::hotkeys
