// Recording a global shortcut: validation, registration, refusals and the hot keys' pause, with
// an `apply` that records what it was asked and may refuse.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>

#include <map>
#include <vector>

#include "tovi/ui/shortcuts/shortcuts_model.h"

namespace tovi::ui {
namespace {

using tovi::model::GlobalShortcut;
using tovi::model::ShortcutProblem;
using tovi::model::ShortcutSet;
using A = GlobalShortcut::Action;
using M = GlobalShortcut::Modifiers;

struct Hotkeys {
  std::vector<ShortcutSet> applied;
  std::vector<bool> pauses;
  std::optional<ShortcutProblem> refuse;
  // Both lambdas capture `this`, so each test declares its `Hotkeys` before the model that uses
  // them.
  ShortcutsModel::Actions actions() {
    return {[this](const ShortcutSet& s) {
              applied.push_back(s);
              return refuse;
            },
            [this](bool p) { pauses.push_back(p); }};
  }
};

// `code` is the stored key code and `text` the key's name, as `GlobalShortcut` keeps them.
GlobalShortcut key(std::uint16_t code, M m, const char* text) {
  return {code, m, QString::fromUtf8(text)};
}
const GlobalShortcut kLetterK = key(40, {}, "K");

TEST(ShortcutRecording, ChecksEachRecordedShortcutBeforeRegisteringIt) {
  // An empty problem marks a case that must be registered.
  const std::optional<ShortcutProblem> none;
  const struct {
    const char* what;
    GlobalShortcut pressed;
    std::optional<ShortcutProblem> problem;
  } cases[] = {
      {"a letter alone", kLetterK, ShortcutProblem::needsModifier()},
      {"Shift and a letter", key(40, M::shift, "K"), ShortcutProblem::needsModifier()},
      {"Super and a letter", key(40, M::command, "K"), ShortcutProblem::usedByApps()},
      {"Super+Shift and a letter", key(40, M::command | M::shift, "K"),
       ShortcutProblem::usedByApps()},
      {"Ctrl and a letter", key(40, M::control, "K"), ShortcutProblem::usedByApps()},
      {"Ctrl+Shift and a letter", key(40, M::control | M::shift, "K"),
       ShortcutProblem::usedByApps()},
      {"Ctrl+Alt and a letter", key(40, M::control | M::option, "K"), none},
      {"Super+Alt and a letter", key(40, M::command | M::option, "K"), none},
      // Ctrl alone with the keys applications take for themselves.
      {"Ctrl+Space (input method)", key(49, M::control, "Space"), ShortcutProblem::usedByApps()},
      {"Ctrl and a digit", key(18, M::control, "1"), ShortcutProblem::usedByApps()},
      {"Ctrl+Tab", key(48, M::control, "Tab"), ShortcutProblem::usedByApps()},
      {"Ctrl+/", key(44, M::control, "/"), ShortcutProblem::usedByApps()},
      {"Ctrl+-", key(27, M::control, "-"), ShortcutProblem::usedByApps()},
      {"Ctrl+Return", key(36, M::control, "Return"), ShortcutProblem::usedByApps()},
      {"Ctrl+Enter", key(76, M::control, "Enter"), ShortcutProblem::usedByApps()},
      {"Ctrl+Left", key(123, M::control, "\u2190"), ShortcutProblem::usedByApps()},
      {"Ctrl+Up", key(126, M::control, "\u2191"), ShortcutProblem::usedByApps()},
      {"Ctrl+Backspace", key(51, M::control, "Backspace"), ShortcutProblem::usedByApps()},
      {"Ctrl+Delete", key(117, M::control, "Delete"), ShortcutProblem::usedByApps()},
      {"Ctrl+Home", key(115, M::control, "Home"), ShortcutProblem::usedByApps()},
      {"Ctrl+Page Down", key(121, M::control, "Page Down"), ShortcutProblem::usedByApps()},
      // Another modifier with Ctrl, or a key applications leave alone, passes.
      {"Ctrl+Alt+Space", key(49, M::control | M::option, "Space"), none},
      {"Ctrl+Super+Tab", key(48, M::control | M::command, "Tab"), none},
      {"Ctrl+Alt and a digit", key(18, M::control | M::option, "1"), none},
      {"Ctrl+Escape", key(53, M::control, "Escape"), none},
      {"F5 alone", key(96, {}, "F5"), none},
      {"Shift+F5", key(96, M::shift, "F5"), none},
      {"Ctrl+F5", key(96, M::control, "F5"), none},
      {"Alt+Escape", key(53, M::option, "Escape"), none},
      {"the search shortcut", ShortcutSet::defaults().search,
       ShortcutProblem::usedByOtherAction(A::search)},
  };
  // Each case gets a fresh model, so an earlier registration cannot turn a later case into a
  // duplicate.
  for (const auto& c : cases) {
    Hotkeys hotkeys;
    ShortcutsModel model(ShortcutSet::defaults(), hotkeys.actions());
    model.beginRecording(A::timeline);
    model.record(c.pressed);
    EXPECT_EQ(model.problem(), c.problem) << c.what;
    if (c.problem) {
      // Refused before registration: nothing changes, the recording goes on with the keys paused.
      EXPECT_TRUE(hotkeys.applied.empty()) << c.what;
      EXPECT_EQ(model.recording(), A::timeline) << c.what;
      EXPECT_EQ(model.shortcuts(), ShortcutSet::defaults()) << c.what;
      // Only the opening pause is seen: a refusal never resumes the hot keys.
      EXPECT_EQ(hotkeys.pauses, std::vector<bool>{true}) << c.what;
    } else {
      // Asserted because `applied[0]` is read next.
      ASSERT_EQ(hotkeys.applied.size(), 1u) << c.what;
      EXPECT_EQ(hotkeys.applied[0].timeline, c.pressed) << c.what;
      EXPECT_EQ(model.shortcuts().timeline, c.pressed) << c.what;
      EXPECT_FALSE(model.recording()) << c.what;
      // Success pauses once and resumes once.
      EXPECT_EQ(hotkeys.pauses, (std::vector<bool>{true, false})) << c.what;
    }
  }
}

// With the default `Actions`, `apply` accepts everything, so every refusal here comes from
// `recordingProblem`.
TEST(ShortcutRecording, RefusalMessagesAreTheOnesShown) {
  ShortcutsModel model;
  model.beginRecording(A::search);
  // Search may not take the timeline's keys: the set reports them as used by the other action.
  model.record(ShortcutSet::defaults().timeline);
  EXPECT_EQ(model.problemText(), "Open timeline already uses this shortcut.");
  EXPECT_EQ(model.footerText(), model.problemText());
  EXPECT_TRUE(model.footerIsProblem());
  // Switching to timeline mid-recording clears the refusal, and the footer falls back to the hint.
  model.beginRecording(A::timeline);
  EXPECT_EQ(model.footerText(), "Press the new keys. Escape cancels.");
  model.record(ShortcutSet::defaults().search);
  EXPECT_EQ(model.problemText(), "Search everything already uses this shortcut.");

  // The way out named depends on what is already held.
  const struct {
    GlobalShortcut pressed;
    const char* message;
  } refusals[] = {
      {key(40, M::command, "K"), "Apps use this for their own commands. Add Alt or Ctrl."},
      {key(48, M::control, "Tab"), "Apps use this for their own commands. Add Alt or Super."},
      {key(40, M::control | M::shift, "K"),
       "Apps use this for their own commands. Add Alt or Super."},
  };
  // The model is still recording timeline, because each of these records is refused. The
  // suggestion leaves out the modifier already held: Super+K suggests Alt or Ctrl, while Ctrl+Tab
  // and Ctrl+Shift+K suggest Alt or Super.
  for (const auto& r : refusals) {
    model.record(r.pressed);
    EXPECT_EQ(model.problemText(), r.message) << r.pressed.menuText().toStdString();
    EXPECT_EQ(model.footerText(), r.message);
  }
}

TEST(ShortcutRecording, ARegistrationTheServerRefusesKeepsTheOldSetAndTheRecording) {
  Hotkeys hotkeys;
  // Ctrl+Alt+K passes the local rules, so only this refusal can stop it.
  hotkeys.refuse = ShortcutProblem::usedByAnotherApp();
  ShortcutsModel model(ShortcutSet::defaults(), hotkeys.actions());
  model.beginRecording(A::timeline);
  model.record(key(40, M::control | M::option, "K"));
  // The candidate did reach `apply`, exactly once.
  EXPECT_EQ(hotkeys.applied.size(), 1u);
  EXPECT_EQ(model.problemText(), "Another app already uses this shortcut.");
  EXPECT_EQ(model.shortcuts(), ShortcutSet::defaults());
  EXPECT_EQ(model.recording(), A::timeline);
  // Escape ends it; the old set comes back live.
  model.cancelRecording();
  EXPECT_EQ(hotkeys.pauses, (std::vector<bool>{true, false}));
  EXPECT_FALSE(model.problem());
}

TEST(ShortcutRecording, OwnShortcutModifiersAndSwitchingTargets) {
  Hotkeys hotkeys;
  ShortcutsModel model(ShortcutSet::defaults(), hotkeys.actions());
  // Pressing the action's own shortcut ends the recording without registering anything.
  model.beginRecording(A::timeline);
  // Equal to the stored timeline, so the recording ends with no `apply`.
  model.record(ShortcutSet::defaults().timeline);
  EXPECT_FALSE(model.recording());
  EXPECT_TRUE(hotkeys.applied.empty());
  EXPECT_EQ(hotkeys.pauses, (std::vector<bool>{true, false}));

  // A refusal is cleared by holding a modifier, and releasing them all does not bring it back.
  model.beginRecording(A::timeline);
  // A letter alone is refused for lacking a modifier, and the recording continues.
  model.record(kLetterK);
  ASSERT_TRUE(model.problem());
  // An empty hold keeps the refusal.
  model.hold({});
  EXPECT_TRUE(model.problem());
  model.hold(M::control | M::shift);
  EXPECT_FALSE(model.problem());
  // While timeline is recorded, its button shows the held modifiers, each followed by "+".
  EXPECT_EQ(model.buttonLabel("timeline"), "Ctrl+Shift+");
  model.hold({});
  EXPECT_FALSE(model.problem());
  EXPECT_EQ(model.buttonLabel("timeline"), "Type Shortcut");

  // Switching to the other action keeps the hot keys paused.
  model.beginRecording(A::search);
  EXPECT_EQ(model.recording(), A::search);
  // The first true and the false come from the earlier own-shortcut recording, and the last true
  // from the one begun after it. The switch adds nothing.
  EXPECT_EQ(hotkeys.pauses, (std::vector<bool>{true, false, true}));
  // The action not being recorded shows its stored shortcut.
  EXPECT_EQ(model.buttonLabel("timeline"), "Alt+Space");
  EXPECT_EQ(model.buttonLabel("search"), "Type Shortcut");
  EXPECT_EQ(model.buttonHelp("search"), "Press the new keys, or Escape to cancel");
  EXPECT_EQ(model.buttonHelp("timeline"), "Click to change");
  // A key arriving after the recording ended changes nothing.
  model.cancelRecording();
  // Ignored because the recording has ended.
  model.record(key(40, M::control | M::option, "K"));
  EXPECT_EQ(model.shortcuts(), ShortcutSet::defaults());
}

TEST(ShortcutRecording, RestoringDefaults) {
  Hotkeys hotkeys;
  ShortcutsModel model(ShortcutSet::defaults(), hotkeys.actions());
  EXPECT_TRUE(model.isDefault());
  model.beginRecording(A::timeline);
  model.record(key(40, M::control | M::option, "K"));
  // The comparison with the defaults is by value, so one changed action is enough.
  EXPECT_FALSE(model.isDefault());

  // Refused: idle with the problem shown and the set unchanged; a new recording clears it.
  hotkeys.refuse = ShortcutProblem::usedByAnotherApp();
  // Refused restore: the model ends idle, the problem is shown, and the changed timeline stays.
  model.restoreDefaults();
  EXPECT_FALSE(model.recording());
  EXPECT_EQ(model.problemText(), "Another app already uses this shortcut.");
  EXPECT_EQ(model.shortcuts().timeline, key(40, M::control | M::option, "K"));
  // A new recording clears the leftover problem.
  model.beginRecording(A::timeline);
  EXPECT_FALSE(model.problem());
  model.cancelRecording();

  hotkeys.refuse.reset();
  model.restoreDefaults();
  EXPECT_TRUE(model.isDefault());
  // The accepted restore registered exactly the default set.
  EXPECT_EQ(hotkeys.applied.back(), ShortcutSet::defaults());

  // Recorded back by hand, the set is the default one again.
  model.beginRecording(A::timeline);
  // Changing timeline and then recording its default keys by hand makes the set equal to the
  // defaults again.
  model.record(key(40, M::control | M::option, "K"));
  model.beginRecording(A::timeline);
  model.record(ShortcutSet::defaults().timeline);
  // The second record differed from the stored Ctrl+Alt+K, so it was applied, and the result
  // compares equal to the defaults.
  EXPECT_TRUE(model.isDefault());
}

// Server key codes of a US keyboard on the evdev rules.
std::optional<tovi::hotkeys::ReadKey> usKeyboard(std::uint32_t code) {
  // Maps a native scan code to the stored key code and its character. Scan 45 gives code 40, the
  // "K" of the earlier tests, and scan 9 gives code 53, the Escape used below. An unlisted scan
  // code yields none, which the reader swallows.
  static const std::map<std::uint32_t, tovi::hotkeys::ReadKey> keys = {
      {38, {0, "a"}},  {10, {18, "1"}}, {9, {53, "\x1b"}},
      {65, {49, " "}}, {45, {40, "k"}}, {71, {96, ""}}};
  const auto it = keys.find(code);
  // Codes outside the table produce no key.
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

// Counts the keys that reach the window itself.
struct KeyWindow : QWindow {
  // Counts presses and releases that reach the window's own handlers. An event the reader's filter
  // swallows never arrives here.
  int keys = 0;
  void keyPressEvent(QKeyEvent*) override { ++keys; }
  void keyReleaseEvent(QKeyEvent*) override { ++keys; }
};

TEST(ShortcutKeyCapture, TurnsKeyEventsIntoShortcutsAndCancels) {
  KeyWindow window;
  // The table above stands in for the keyboard. `Actions::none` accepts every set, so every valid
  // key is registered at once.
  ShortcutsModel model(ShortcutSet::defaults(), ShortcutsModel::Actions::none(), &usKeyboard);
  const auto press = [&](int qtKey, Qt::KeyboardModifiers mods, std::uint32_t code,
                         QEvent::Type type = QEvent::KeyPress) {
    // The fourth argument is the native scan code, the value the reader passes to the translation.
    QKeyEvent event(type, qtKey, mods, code, 0, 0);
    const int before = window.keys;
    // Sending to a `QWindow` goes through the application's event filters with the window as the
    // watched object, which is where the reader reads keys.
    QCoreApplication::sendEvent(&window, &event);
    // True when the reader swallowed the key.
    return window.keys == before;  // swallowed
  };
  const struct {
    const char* what;
    // Only tells the reader whether this is a modifier key; the stored key comes from `code`.
    // Exclam with scan 10 is therefore read as "1".
    int qtKey;
    Qt::KeyboardModifiers mods;
    std::uint32_t code;
    GlobalShortcut expected;
  } cases[] = {
      {"Ctrl+Alt+K", Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45,
       key(40, M::control | M::option, "K")},
      {"Alt+A reads the plain letter", Qt::Key_A, Qt::AltModifier, 38, key(0, M::option, "A")},
      {"Ctrl+Shift+1 reads the digit", Qt::Key_Exclam,
       Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 10,
       key(18, M::control | M::option | M::shift, "1")},
      {"Super+Alt+Space", Qt::Key_Space, Qt::MetaModifier | Qt::AltModifier, 65,
       key(49, M::command | M::option, "Space")},
      {"Alt+Escape is a key like any other", Qt::Key_Escape, Qt::AltModifier, 9,
       key(53, M::option, "Escape")},
      {"F5 alone", Qt::Key_F5, Qt::NoModifier, 71, key(96, {}, "F5")},
  };
  for (const auto& c : cases) {
    model.beginRecording(A::timeline);
    // A complete key never reaches the window.
    EXPECT_TRUE(press(c.qtKey, c.mods, c.code)) << c.what << ": the key is swallowed";
    EXPECT_EQ(model.shortcuts().timeline, c.expected) << c.what;
    EXPECT_FALSE(model.recording()) << c.what;
    // Puts the default timeline back and leaves the model idle for the next case.
    model.restoreDefaults();
  }

  model.beginRecording(A::search);
  // Modifier keys report what is held after them and pass on.
  EXPECT_FALSE(press(Qt::Key_Control, Qt::NoModifier, 37));
  // Qt's flags exclude the Control key being pressed, so `modifiersOf` adds it itself.
  EXPECT_EQ(model.heldModifiers(), M::control);
  EXPECT_FALSE(press(Qt::Key_Alt, Qt::ControlModifier, 64));
  EXPECT_EQ(model.heldModifiers(), M::control | M::option);
  // Releasing Control with Ctrl|Alt reported removes control and leaves option.
  EXPECT_FALSE(
      press(Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier, 37, QEvent::KeyRelease));
  // Modifier keys pass on to the window, as the false results show.
  EXPECT_EQ(model.heldModifiers(), M::option);
  // Escape alone cancels.
  EXPECT_TRUE(press(Qt::Key_Escape, Qt::NoModifier, 9));
  // Escape with no modifiers cancels without registering anything.
  EXPECT_FALSE(model.recording());
  EXPECT_TRUE(model.isDefault());
  // Idle, keys pass untouched.
  EXPECT_FALSE(press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45));
  // The stopped reader removed its filter, so the key reaches the window and the set stays the
  // default.
  EXPECT_TRUE(model.isDefault());
}

}  // namespace
}  // namespace tovi::ui
