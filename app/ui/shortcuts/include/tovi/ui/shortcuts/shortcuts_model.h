#pragma once
// The two global shortcuts and their recording: which action is being recorded, which modifiers
// are held, why the last recorded (or restored) set was refused. A recorded shortcut is checked,
// then registered through `actions.apply` (the shell's hot keys); while recording, every global
// hot key is paused so its keys reach Tovi. One model per process, on the main thread.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

#include "tovi/model/shortcut_set.h"
#include "tovi/ui/shortcuts/shortcut_key_reader.h"

namespace tovi::ui {

// The rules a recorded shortcut must pass before it is registered: the set's own rules, then
// this system's: Ctrl (with or without Shift) and a letter is an application's command key.
std::optional<tovi::model::ShortcutProblem> recordingProblem(
    const tovi::model::ShortcutSet& set, tovi::model::GlobalShortcut::Action action);

class ShortcutsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the shell")
  // "timeline", "search", or empty while idle.
  Q_PROPERTY(QString recording READ recordingText NOTIFY recordingChanged)
  Q_PROPERTY(int heldModifiers READ heldModifiersRaw NOTIFY heldModifiersChanged)
  // The refusal's message, empty without one.
  Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
  Q_PROPERTY(bool isDefault READ isDefault NOTIFY shortcutsChanged)
  Q_PROPERTY(QString timelineText READ timelineText NOTIFY shortcutsChanged)
  Q_PROPERTY(QString searchText READ searchText NOTIFY shortcutsChanged)
  // What the settings pane's footer says: the problem, else the hint while recording, else empty.
  Q_PROPERTY(QString footerText READ footerText NOTIFY footerChanged)
  Q_PROPERTY(bool footerIsProblem READ footerIsProblem NOTIFY footerChanged)
  // The recorder buttons' labels and hints by action ("timeline", "search"): buttonLabel and
  // buttonHelp, kept current.
  Q_PROPERTY(QVariantMap buttonLabels READ buttonLabels NOTIFY buttonsChanged)
  Q_PROPERTY(QVariantMap buttonHelps READ buttonHelps NOTIFY buttonsChanged)

 public:
  // The Shortcuts pane's QML, compiled into the module Tovi.Shortcuts.
  static constexpr const char* paneUrl =
      "qrc:/qt-project.org/imports/Tovi/Shortcuts/ShortcutsPane.qml";

  struct Actions {
    // Registers the whole set; none: it is registered and saved; a problem: nothing changed.
    std::function<std::optional<tovi::model::ShortcutProblem>(const tovi::model::ShortcutSet&)>
        apply = [](const tovi::model::ShortcutSet&) {
          return std::optional<tovi::model::ShortcutProblem>();
        };
    // True suspends every global hot key; false registers the current set again.
    std::function<void(bool)> setPaused = [](bool) {};
    static Actions none() { return {}; }
  };

  explicit ShortcutsModel(tovi::model::ShortcutSet shortcuts = tovi::model::ShortcutSet::defaults(),
                          Actions actions = Actions::none(),
                          ShortcutKeyReader::Translate translate = {}, QObject* parent = nullptr);
  ~ShortcutsModel() override;

  const tovi::model::ShortcutSet& shortcuts() const { return shortcuts_; }
  // The shell's one write, once the hot keys registered their set.
  void setShortcuts(const tovi::model::ShortcutSet& shortcuts);
  const std::optional<tovi::model::GlobalShortcut::Action>& recording() const { return recording_; }
  tovi::model::GlobalShortcut::Modifiers heldModifiers() const { return held_; }
  const std::optional<tovi::model::ShortcutProblem>& problem() const { return problem_; }
  bool isDefault() const { return shortcuts_ == tovi::model::ShortcutSet::defaults(); }

  Actions actions;

  void beginRecording(tovi::model::GlobalShortcut::Action action);
  Q_INVOKABLE void cancelRecording();
  Q_INVOKABLE void restoreDefaults();
  // The key reader's handlers (tests drive them directly).
  void hold(tovi::model::GlobalShortcut::Modifiers modifiers);
  void record(const tovi::model::GlobalShortcut& shortcut);

  // QML: actions by their raw names.
  Q_INVOKABLE void beginRecording(const QString& action);
  // The recorder button of an action: the shortcut's text, or while recording the held
  // modifiers ("Ctrl+Alt+") or "Type Shortcut".
  Q_INVOKABLE QString buttonLabel(const QString& action) const;
  Q_INVOKABLE QString buttonHelp(const QString& action) const;
  Q_INVOKABLE bool isRecording(const QString& action) const;
  Q_INVOKABLE QString spokenText(const QString& action) const;

  QString recordingText() const;
  int heldModifiersRaw() const { return static_cast<int>(held_.rawValue); }
  QString problemText() const { return problem_ ? problem_->message() : QString(); }
  QString timelineText() const { return shortcuts_.timeline.menuText(); }
  QString searchText() const { return shortcuts_.search.menuText(); }
  QString footerText() const;
  bool footerIsProblem() const { return problem_.has_value(); }
  QVariantMap buttonLabels() const;
  QVariantMap buttonHelps() const;

 Q_SIGNALS:
  void shortcutsChanged();
  void recordingChanged();
  void heldModifiersChanged();
  void problemChanged();
  void footerChanged();
  void buttonsChanged();

 private:
  void setRecording(std::optional<tovi::model::GlobalShortcut::Action> action);
  void setHeld(tovi::model::GlobalShortcut::Modifiers modifiers);
  void setProblem(std::optional<tovi::model::ShortcutProblem> problem);
  void storeShortcuts(const tovi::model::ShortcutSet& set);

  tovi::model::ShortcutSet shortcuts_;
  std::optional<tovi::model::GlobalShortcut::Action> recording_;
  tovi::model::GlobalShortcut::Modifiers held_;
  std::optional<tovi::model::ShortcutProblem> problem_;
  ShortcutKeyReader* keys_;
};

}  // namespace tovi::ui
