/*
 * Keeps the global shortcut set registered on a HotKeyCenter and stores it as JSON under one key
 * of an INI file. The constructor loads the saved set and registers it. apply checks each changed
 * shortcut, clears every grab and tries the proposed set, falling back to the current one when any
 * key is refused. paused_ is the state shared by apply and setPaused, so that no grab is left in
 * place while paused. Without a center, calls that need one do nothing or report usedByAnotherApp.
 */
#include "tovi/system/global_hot_keys.h"

#include <QtCore/QSettings>
#include <nlohmann/json.hpp>

#include "tovi/hotkeys/hot_key_center.h"
#include "tovi/log/log.h"

namespace tovi::system {
namespace {

const log::Category hotKeysLog{"GlobalHotKeys"};
constexpr char kSavedKey[] = "globalShortcuts";

// The action's raw value names its registration, and isRegistered looks it up under the same name.
QString registrationName(model::GlobalShortcut::Action action) { return model::rawValue(action); }

}  // namespace

GlobalHotKeys::GlobalHotKeys(Handler handler, QString defaultsFile,
                             std::unique_ptr<hotkeys::HotKeyCenter> center)
    : center_(center ? std::move(center) : hotkeys::HotKeyCenter::forApplication()),
      handler_(std::move(handler)),
      defaultsFile_(std::move(defaultsFile)) {
  // Loaded even without a center, so shortcuts() still answers.
  shortcuts_ = saved();
  if (!center_) {
    hotKeysLog.error("Global shortcuts need an X11 session; they are off");
    return;
  }
  if (!registerSet(shortcuts_)) {
    hotKeysLog.error("A saved shortcut is taken by another app; it does not work until changed");
  }
}

GlobalHotKeys::~GlobalHotKeys() = default;

model::ShortcutSet GlobalHotKeys::saved() const {
  const QString text = QSettings(defaultsFile_, QSettings::IniFormat).value(kSavedKey).toString();
  if (text.isEmpty()) return model::ShortcutSet::defaults();
  try {
    // Malformed or mismatched JSON throws, and the catch falls back to the default set rather than
    // failing construction.
    return nlohmann::json::parse(text.toStdString()).get<model::ShortcutSet>();
  } catch (const std::exception&) {
    return model::ShortcutSet::defaults();
  }
}

bool GlobalHotKeys::registerSet(const model::ShortcutSet& set) {
  if (!center_) return false;
  bool all = true;
  // Does not stop at the first refusal: every action is tried, so a free key keeps working while
  // another one is taken.
  for (const auto action : model::allShortcutActions) {
    const model::GlobalShortcut& shortcut = set[action];
    const auto result = center_->registerKey(registrationName(action), shortcut.keyCode,
                                             shortcut.modifiers.rawValue, [this, action] {
                                               if (handler_) handler_(action);
                                             });
    all = all && result == hotkeys::HotKeyCenter::Result::registered;
  }
  return all;
}

std::optional<model::ShortcutProblem> GlobalHotKeys::apply(const model::ShortcutSet& proposed) {
  for (const auto action : model::allShortcutActions) {
    // Only changed entries are checked with problem, so an unchanged shortcut never blocks the
    // set.
    if (proposed[action] == shortcuts_[action]) continue;
    if (auto problem = proposed.problem(action)) return problem;
  }
  if (!center_) return model::ShortcutProblem::usedByAnotherApp();
  // Clears the current grabs first, so the proposed keys are not refused because this object
  // already holds them.
  center_->unregisterAll();
  if (registerSet(proposed)) {
    shortcuts_ = proposed;
    nlohmann::ordered_json json = proposed;
    QSettings defaults(defaultsFile_, QSettings::IniFormat);
    defaults.setValue(kSavedKey, QString::fromStdString(json.dump()));
    defaults.sync();
    // While paused, the set was registered only to prove its keys are free, and the grabs are
    // dropped again so that nothing fires.
    if (paused_) center_->unregisterAll();
    return std::nullopt;
  }
  center_->unregisterAll();
  // Rollback: the old set is grabbed again unless paused, where no grab belongs.
  if (!paused_) registerSet(shortcuts_);
  return model::ShortcutProblem::usedByAnotherApp();
}

void GlobalHotKeys::setPaused(bool paused) {
  // A repeated call is a no-op, so unpausing twice never registers the set twice.
  if (paused == paused_) return;
  paused_ = paused;
  if (!center_) return;
  if (paused) {
    center_->unregisterAll();
  } else {
    registerSet(shortcuts_);
  }
}

bool GlobalHotKeys::isRegistered(model::GlobalShortcut::Action action) const {
  return center_ && center_->isRegistered(registrationName(action));
}

void GlobalHotKeys::unregisterAll() {
  if (center_) center_->unregisterAll();
}

}  // namespace tovi::system
