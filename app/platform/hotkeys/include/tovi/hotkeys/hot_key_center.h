#pragma once
// Hot keys that work while any application is in front: passive grabs of a key with its
// modifiers on the root window, in every combination of Caps Lock and Num Lock, over the
// application's own X connection. Presses come back through a native event filter on the main
// thread. Use it on the main thread only.
#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

namespace tovi::hotkeys {

// The four modifiers a stored shortcut may hold, as the model numbers them.
struct Modifiers {
  static constexpr std::int64_t control = 1;
  static constexpr std::int64_t option = 2;  // the modifier that holds Alt
  static constexpr std::int64_t shift = 4;
  static constexpr std::int64_t command = 8;  // the modifier that holds Super
};

class HotKeyCenter final : public QAbstractNativeEventFilter {
 public:
  enum class Result { registered, taken, unknownKey };

  // On the running QGuiApplication's X connection; none when the application does not run on X11.
  static std::unique_ptr<HotKeyCenter> forApplication();

  HotKeyCenter(xcb_connection_t* connection, std::uint32_t root);
  ~HotKeyCenter() override;
  HotKeyCenter(const HotKeyCenter&) = delete;
  HotKeyCenter& operator=(const HotKeyCenter&) = delete;

  // Grabs the key at the position of the Apple key code with the modifiers (bits of Modifiers)
  // under `name`, replacing a registration of that name. A key another client grabbed first
  // (the server answers BadAccess) is `taken`, and nothing stays grabbed for it.
  Result registerKey(const QString& name, std::uint16_t appleKeyCode, std::int64_t modifiers,
                     std::function<void()> handler);
  void unregister(const QString& name);
  void unregisterAll();
  bool isRegistered(const QString& name) const { return registrations_.count(name) > 0; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // The X server time of the last hot key press (0 before any). The press never reaches the
  // toolkit, so a window its handler shows asks for the focus with this time: window managers
  // that prevent focus stealing give the focus only to a request as new as the user's input.
  static std::uint32_t lastPressTime();

 private:
  struct Registration {
    std::uint16_t appleKeyCode = 0;
    std::int64_t modifiers = 0;
    std::uint8_t keycode = 0;
    std::uint16_t mask = 0;
    std::function<void()> handler;
  };
  void loadKeyboard();  // keymap and modifier masks
  bool grab(std::uint8_t keycode, std::uint16_t mask);
  void ungrab(std::uint8_t keycode, std::uint16_t mask);
  void regrabAll();
  bool mapped(const Registration& r, std::uint8_t& keycode, std::uint16_t& mask) const;

  xcb_connection_t* connection_;
  std::uint32_t root_;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  std::uint8_t xkbEventBase_ = 0;
  std::uint16_t altMask_ = 0;
  std::uint16_t superMask_ = 0;
  std::uint16_t numLockMask_ = 0;
  std::map<QString, Registration> registrations_;
  std::set<std::uint8_t> held_;
  std::map<std::uint8_t, std::uint32_t> releasedAt_;
};

}  // namespace tovi::hotkeys
