#pragma once
// The two system-wide shortcuts (timeline, search): registered at start, checked before a new
// set is adopted, kept in the user defaults under "globalShortcuts", paused while the user
// records a new one. Use it on the main thread only.
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "tovi/hotkeys/hot_key_center.h"
#include "tovi/model/shortcut_set.h"

namespace tovi::system {

class GlobalHotKeys {
 public:
  using Handler = std::function<void(model::GlobalShortcut::Action)>;

  // Registers the saved set (else the default one) on `center` (none: the application's own X
  // connection). A shortcut another program holds is logged and does nothing until changed.
  GlobalHotKeys(Handler handler, QString defaultsFile,
                std::unique_ptr<hotkeys::HotKeyCenter> center = nullptr);
  ~GlobalHotKeys();

  const model::ShortcutSet& shortcuts() const { return shortcuts_; }
  // Adopts and saves the set when both shortcuts can be registered; otherwise keeps the old one
  // and answers why not.
  std::optional<model::ShortcutProblem> apply(const model::ShortcutSet& proposed);
  void setPaused(bool paused);
  void unregisterAll();
  // Whether the action's key is grabbed now: false while paused, or when another program (the
  // window manager, say) holds the combination.
  bool isRegistered(model::GlobalShortcut::Action action) const;

 private:
  bool registerSet(const model::ShortcutSet& set);
  model::ShortcutSet saved() const;

  model::ShortcutSet shortcuts_;
  std::unique_ptr<hotkeys::HotKeyCenter> center_;
  Handler handler_;
  QString defaultsFile_;
  bool paused_ = false;
};

}  // namespace tovi::system
