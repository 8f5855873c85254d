#pragma once
// Reads keys while a shortcut is being recorded: an event filter over the application's windows
// that reports the held modifiers, the first complete key with its modifiers, and a cancel
// (Escape alone, or the application losing the focus). It sees only keys sent to Tovi: a key the
// window manager grabs never arrives. Main thread only.
#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <functional>
#include <optional>

#include "tovi/hotkeys/keyboard_map.h"
#include "tovi/model/global_shortcut.h"

class QKeyEvent;

namespace tovi::ui {

class ShortcutKeyReader : public QObject {
  Q_OBJECT

 public:
  // Turns the server's key code of a key event into the stored key; none for keys without one.
  using Translate =
      std::function<std::optional<tovi::hotkeys::ReadKey>(std::uint32_t serverKeyCode)>;

  // Without a translation the X keyboard of the running application is read.
  explicit ShortcutKeyReader(Translate translate = {}, QObject* parent = nullptr);
  ~ShortcutKeyReader() override;

  // Starts reading; a running reader keeps its first handlers.
  void start(std::function<void(tovi::model::GlobalShortcut::Modifiers)> onModifiers,
             std::function<void(const tovi::model::GlobalShortcut&)> onKeys,
             std::function<void()> onCancel);
  void stop();

  // The stored modifiers of a key event; for a modifier key itself, as they are after the event.
  static tovi::model::GlobalShortcut::Modifiers modifiersOf(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Translate translate_;
  std::unique_ptr<tovi::hotkeys::KeyboardMap> keyboard_;
  bool running_ = false;
  std::function<void(tovi::model::GlobalShortcut::Modifiers)> onModifiers_;
  std::function<void(const tovi::model::GlobalShortcut&)> onKeys_;
  std::function<void()> onCancel_;
  QMetaObject::Connection resign_;
};

}  // namespace tovi::ui
