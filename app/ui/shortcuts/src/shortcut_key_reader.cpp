#include "tovi/ui/shortcuts/shortcut_key_reader.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>

namespace tovi::ui {

using tovi::model::GlobalShortcut;

ShortcutKeyReader::ShortcutKeyReader(Translate translate, QObject* parent)
    : QObject(parent), translate_(std::move(translate)) {}

ShortcutKeyReader::~ShortcutKeyReader() { stop(); }

void ShortcutKeyReader::start(std::function<void(GlobalShortcut::Modifiers)> onModifiers,
                              std::function<void(const GlobalShortcut&)> onKeys,
                              std::function<void()> onCancel) {
  if (running_) return;
  running_ = true;
  onModifiers_ = std::move(onModifiers);
  onKeys_ = std::move(onKeys);
  onCancel_ = std::move(onCancel);
  if (!translate_ && !keyboard_) keyboard_ = tovi::hotkeys::KeyboardMap::forApplication();
  if (auto* app = qGuiApp) {
    app->installEventFilter(this);
    // Switching to another application ends the recording.
    resign_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                      [this](Qt::ApplicationState state) {
                        if (state != Qt::ApplicationActive && running_ && onCancel_) {
                          auto cancel = onCancel_;  // the handler may stop this reader
                          cancel();
                        }
                      });
  }
}

void ShortcutKeyReader::stop() {
  if (!running_) return;
  running_ = false;
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
  disconnect(resign_);
  onModifiers_ = {};
  onKeys_ = {};
  onCancel_ = {};
}

GlobalShortcut::Modifiers ShortcutKeyReader::modifiersOf(const QKeyEvent& event) {
  using M = GlobalShortcut::Modifiers;
  const Qt::KeyboardModifiers flags = event.modifiers();
  M m;
  if (flags & Qt::ControlModifier) m.insert(M::control);
  if (flags & Qt::AltModifier) m.insert(M::option);
  if (flags & Qt::ShiftModifier) m.insert(M::shift);
  if (flags & Qt::MetaModifier) m.insert(M::command);
  // The server reports the state before the event: a modifier key adds or removes itself.
  std::optional<M> own;
  switch (event.key()) {
    case Qt::Key_Control: own = M::control; break;
    case Qt::Key_Alt: own = M::option; break;
    case Qt::Key_Shift: own = M::shift; break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: own = M::command; break;
    default: break;
  }
  if (own) {
    if (event.type() == QEvent::KeyPress)
      m.insert(*own);
    else
      m.remove(*own);
  }
  return m;
}

namespace {

bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
  }
}

}  // namespace

bool ShortcutKeyReader::eventFilter(QObject* watched, QEvent* event) {
  if (!running_) return false;
  const auto type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) {
    return false;
  }
  // A key goes to its window first and then on to the focused item: read it once, at the window.
  if (!qobject_cast<QWindow*>(watched)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::ShortcutOverride) {
    // No in-app shortcut fires while a global one is recorded.
    key->accept();
    return false;
  }
  if (isModifierKey(key->key())) {
    if (auto held = onModifiers_) held(modifiersOf(*key));
    return false;
  }
  if (type == QEvent::KeyRelease) return true;
  const auto modifiers = modifiersOf(*key);
  std::optional<tovi::hotkeys::ReadKey> read;
  if (translate_)
    read = translate_(key->nativeScanCode());
  else if (keyboard_)
    read = keyboard_->read(key->nativeScanCode());
  if (!read) return true;  // a key the stored form cannot name
  if (read->appleKeyCode == GlobalShortcut::escapeKeyCode && modifiers.isEmpty()) {
    if (auto cancel = onCancel_) cancel();
    return true;
  }
  const GlobalShortcut shortcut{read->appleKeyCode, modifiers,
                                GlobalShortcut::keyName(read->appleKeyCode, read->character)};
  // The handler may stop this reader, which drops the stored handlers: call a copy.
  if (auto keys = onKeys_) keys(shortcut);
  return true;
}

}  // namespace tovi::ui
