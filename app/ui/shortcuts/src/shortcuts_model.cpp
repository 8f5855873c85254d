/*
 * Carries out the recording a shortcut pane asks for. `beginRecording` pauses the hot keys and
 * starts the key reader, whose handlers feed `hold`, `record` and `cancelRecording`. `record`
 * builds a candidate set and checks it with `recordingProblem` and then `actions.apply`; only when
 * both accept is the set stored, the reader stopped and the hot keys resumed. Each private setter
 * emits its signal only on a real change. The constructor chains those signals into
 * `footerChanged` and `buttonsChanged`, so QML bindings on derived text refresh.
 */
#include "tovi/ui/shortcuts/shortcuts_model.h"

#include <QtCore/QPointer>

namespace tovi::ui {

using tovi::model::GlobalShortcut;
using tovi::model::ShortcutProblem;
using tovi::model::ShortcutSet;

std::optional<ShortcutProblem> recordingProblem(const ShortcutSet& set,
                                                GlobalShortcut::Action action) {
  // The set's own problem is reported first, so Super+K or Ctrl+Tab, which the tests refuse, must
  // be refused there: the check below only ever looks at letters held with Ctrl.
  if (auto problem = set.problem(action)) return problem;
  using M = GlobalShortcut::Modifiers;
  const GlobalShortcut& s = set[action];
  // Only one-character key text counts: "K" is a letter, "1" and "Space" are not.
  const bool letter = s.key.size() == 1 && s.key.front().isLetter();
  // Ctrl+K: {control} is a subset of control|shift, so it is refused. Ctrl+Alt+K: option lies
  // outside the subset, so it passes.
  if (!s.isFunctionKey() && letter && s.modifiers.contains(M::control) &&
      s.modifiers.isSubset(M::control | M::shift)) {
    return ShortcutProblem::usedByApps();
  }
  return std::nullopt;
}

// The reader is a child of the model, so Qt deletes it with the model.
ShortcutsModel::ShortcutsModel(ShortcutSet shortcuts, Actions actions,
                               ShortcutKeyReader::Translate translate, QObject* parent)
    : QObject(parent),
      actions(std::move(actions)),
      shortcuts_(std::move(shortcuts)),
      keys_(new ShortcutKeyReader(std::move(translate), this)) {
  // The footer is derived from the problem and the recording, and the button labels from the set,
  // the recording and the held modifiers.
  connect(this, &ShortcutsModel::recordingChanged, this, &ShortcutsModel::footerChanged);
  connect(this, &ShortcutsModel::problemChanged, this, &ShortcutsModel::footerChanged);
  for (auto changed : {&ShortcutsModel::shortcutsChanged, &ShortcutsModel::recordingChanged,
                       &ShortcutsModel::heldModifiersChanged})
    connect(this, changed, this, &ShortcutsModel::buttonsChanged);
}

// Removes the application-wide event filter and drops the handlers while the model is still whole.
ShortcutsModel::~ShortcutsModel() { keys_->stop(); }

void ShortcutsModel::setShortcuts(const ShortcutSet& shortcuts) { storeShortcuts(shortcuts); }

void ShortcutsModel::storeShortcuts(const ShortcutSet& set) {
  // The shell writes back the set it just registered, often equal to this one, and that stays
  // silent.
  if (set == shortcuts_) return;
  shortcuts_ = set;
  Q_EMIT shortcutsChanged();
}

void ShortcutsModel::setRecording(std::optional<GlobalShortcut::Action> action) {
  if (action == recording_) return;
  recording_ = action;
  Q_EMIT recordingChanged();
}

void ShortcutsModel::setHeld(GlobalShortcut::Modifiers modifiers) {
  if (modifiers == held_) return;
  held_ = modifiers;
  Q_EMIT heldModifiersChanged();
}

void ShortcutsModel::setProblem(std::optional<ShortcutProblem> problem) {
  if (problem == problem_) return;
  problem_ = problem;
  Q_EMIT problemChanged();
}

void ShortcutsModel::beginRecording(GlobalShortcut::Action action) {
  // Only the first call pauses and starts the reader. Switching to the other action while
  // recording keeps both, and the pause is not sent again.
  if (!recording_) {
    actions.setPaused(true);
    // A handler called after the model is gone does nothing.
    QPointer<ShortcutsModel> self(this);
    keys_->start(
        [self](GlobalShortcut::Modifiers m) {
          if (self) self->hold(m);
        },
        [self](const GlobalShortcut& s) {
          if (self) self->record(s);
        },
        [self] {
          if (self) self->cancelRecording();
        });
  }
  // Held modifiers and any refusal are cleared even when switching actions.
  setRecording(action);
  setHeld({});
  setProblem(std::nullopt);
}

void ShortcutsModel::cancelRecording() {
  // An idle cancel must not send an unpause without a matching pause; `restoreDefaults` calls this
  // either way.
  if (!recording_) return;
  keys_->stop();
  setRecording(std::nullopt);
  setHeld({});
  setProblem(std::nullopt);
  actions.setPaused(false);
}

// Cancelling first resumes the current hot keys. A refused default set then leaves the model idle,
// with the problem shown and the old set in place.
void ShortcutsModel::restoreDefaults() {
  cancelRecording();
  const ShortcutSet defaults = ShortcutSet::defaults();
  if (auto problem = actions.apply(defaults)) {
    setProblem(problem);
    return;
  }
  storeShortcuts(defaults);
  setProblem(std::nullopt);
}

void ShortcutsModel::hold(GlobalShortcut::Modifiers modifiers) {
  setHeld(modifiers);
  // Releasing every modifier keeps a refusal on screen, while pressing one starts a new attempt
  // and clears it.
  if (!modifiers.isEmpty()) setProblem(std::nullopt);
}

void ShortcutsModel::record(const GlobalShortcut& shortcut) {
  // A key arriving after the recording ended changes nothing.
  if (!recording_) return;
  const GlobalShortcut::Action action = *recording_;
  setHeld({});
  // Pressing the action's current shortcut ends the recording without calling `apply`.
  if (shortcut == shortcuts_[action]) {
    cancelRecording();
    return;
  }
  ShortcutSet candidate = shortcuts_;
  candidate[action] = shortcut;
  auto problem = recordingProblem(candidate, action);
  // The server is asked only about a candidate that passed the local rules.
  if (!problem) problem = actions.apply(candidate);
  // A refusal keeps the recording, the pause and the old set.
  if (problem) {
    setProblem(problem);
    return;
  }
  storeShortcuts(candidate);
  keys_->stop();
  setRecording(std::nullopt);
  setProblem(std::nullopt);
  actions.setPaused(false);
}

void ShortcutsModel::beginRecording(const QString& action) {
  if (auto a = tovi::model::shortcutActionFromRaw(action)) beginRecording(*a);
}

bool ShortcutsModel::isRecording(const QString& action) const {
  return recording_ && tovi::model::rawValue(*recording_) == action;
}

QString ShortcutsModel::buttonLabel(const QString& action) const {
  const auto a = tovi::model::shortcutActionFromRaw(action);
  if (!a) return {};
  // While idle, `recording_` is empty, so every action shows its stored text.
  if (recording_ != a) return shortcuts_[*a].menuText();
  if (held_.isEmpty()) return QStringLiteral("Type Shortcut");
  QString text;
  // Held control|shift becomes "Ctrl+Shift+".
  for (const auto& part : held_.parts()) text += part.glyph + QLatin1Char('+');
  return text;
}

QVariantMap ShortcutsModel::buttonLabels() const {
  return {{QStringLiteral("timeline"), buttonLabel(QStringLiteral("timeline"))},
          {QStringLiteral("search"), buttonLabel(QStringLiteral("search"))}};
}

QVariantMap ShortcutsModel::buttonHelps() const {
  return {{QStringLiteral("timeline"), buttonHelp(QStringLiteral("timeline"))},
          {QStringLiteral("search"), buttonHelp(QStringLiteral("search"))}};
}

QString ShortcutsModel::buttonHelp(const QString& action) const {
  return isRecording(action) ? QStringLiteral("Press the new keys, or Escape to cancel")
                             : QStringLiteral("Click to change");
}

QString ShortcutsModel::spokenText(const QString& action) const {
  const auto a = tovi::model::shortcutActionFromRaw(action);
  return a ? shortcuts_[*a].spokenText() : QString();
}

QString ShortcutsModel::recordingText() const {
  return recording_ ? tovi::model::rawValue(*recording_) : QString();
}

// A problem outranks the recording hint.
QString ShortcutsModel::footerText() const {
  if (problem_) return problem_->message();
  if (recording_) return QStringLiteral("Press the new keys. Escape cancels.");
  return {};
}

}  // namespace tovi::ui
