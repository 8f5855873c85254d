/*
 * Tests for GlobalShortcut (key code, modifier flags and recorded key text) and for ShortcutSet
 * (the timeline and search shortcuts). They cover key names, menu and spoken texts with modifiers
 * in a fixed order, function-key detection, the validation rules and their messages, and the JSON
 * form. Two shortcuts are equal only when code, modifiers and text all match.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tovi/model/shortcut_set.h"
#include "tovi_qt_printers.h"

namespace {

using namespace tovi::model;
using M = GlobalShortcut::Modifiers;
using Action = GlobalShortcut::Action;

// A known key code wins over the character, for example 49 gives "Space" and 122 gives "F1".
// Otherwise the trimmed character is upper-cased, so " x " gives "X" and ß gives "SS". If the
// character is blank or a control character, the name falls back to "Key <code>".
TEST(GlobalShortcut, KeyNameNamesSpecialKeysByCodeThenTheCharacter) {
  struct Case {
    std::uint16_t code;
    QString character;
    QString expected;
  };
  const std::vector<Case> cases{
      {49, " ", "Space"},   {36, "\r", "Return"}, {122, "", "F1"},         {90, "", "F20"},
      {0, "a", "A"},        {1, "\u00DF", "SS"},  {10, "", "Key 10"},      {10, " ", "Key 10"},
      {10, "\n", "Key 10"}, {0, " x ", "X"},      {51, "\b", "Backspace"}, {117, "", "Delete"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlobalShortcut::keyName(c.code, c.character), c.expected) << c.code;
}

// In every case the modifiers come out as Ctrl, Alt, Shift, Super; the command flag shows as Super
// and option as Alt. Menu text joins the parts with "+". Spoken text uses commas with "and" before
// the last part, and a key with no modifiers is spoken alone.
TEST(GlobalShortcut, TextsListModifiersInFixedOrder) {
  const GlobalShortcut k{40, M::command | M::control, "K"};
  EXPECT_EQ(k.menuText(), "Ctrl+Super+K");
  EXPECT_EQ(k.keys(), (std::vector<QString>{"Ctrl", "Super", "K"}));
  EXPECT_EQ(k.spokenText(), "Ctrl, Super and K");

  const GlobalShortcut timeline = ShortcutSet::defaults().timeline;
  EXPECT_EQ(timeline.menuText(), "Alt+Space");
  EXPECT_EQ(timeline.spokenText(), "Alt and Space");
  EXPECT_EQ(ShortcutSet::defaults().search.menuText(), "Alt+Shift+Space");
  EXPECT_EQ(ShortcutSet::defaults().search.spokenText(), "Alt, Shift and Space");

  EXPECT_EQ((GlobalShortcut{96, M::control | M::option | M::command, "F5"}).spokenText(),
            "Ctrl, Alt, Super and F5");
  EXPECT_EQ((GlobalShortcut{96, M(), "F5"}).spokenText(), "F5");
  EXPECT_EQ((GlobalShortcut{49, M(), "Space"}).spokenText(), "Space");
  // The spoken name comes from the key code, the caps from the recorded text.
  const GlobalShortcut arrow{123, M::shift, "\u2190"};
  // Code 123 is spoken as "Left Arrow", while the menu text keeps the recorded arrow character.
  EXPECT_EQ(arrow.spokenText(), "Shift and Left Arrow");
  EXPECT_EQ(arrow.menuText(), "Shift+\u2190");

  // M(64) adds a bit that parts() does not list, so only Shift and Super come back, each as three
  // strings.
  const auto parts = (M::command | M::shift | M(64)).parts();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], (M::Part{"Shift", "shift", "Shift"}));
  EXPECT_EQ(parts[1], (M::Part{"Super", "super", "Super"}));
}

// The twenty listed codes must be function keys, and nearby codes such as 63, 65, 102 and 123 must
// not.
TEST(GlobalShortcut, FunctionKeysAndIdentity) {
  for (std::uint16_t code : {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                             103, 111, 105, 107, 113, 106, 64, 79,  80,  90}) {
    EXPECT_TRUE((GlobalShortcut{code, M(), ""}).isFunctionKey()) << code;
  }
  for (std::uint16_t code : {0, 49, 63, 65, 102, 123, 200, 65535}) {
    EXPECT_FALSE((GlobalShortcut{code, M(), ""}).isFunctionKey()) << code;
  }
  // Same code and modifiers with different text still count as different shortcuts.
  EXPECT_NE((GlobalShortcut{0, M::option, "A"}), (GlobalShortcut{0, M::option, "Q"}));
  EXPECT_TRUE((GlobalShortcut{49, M(), "Space"}).isSpace());
  // The action name lookup is case-sensitive.
  EXPECT_EQ(shortcutActionFromRaw("Search"), std::nullopt);
  EXPECT_EQ(shortcutActionFromRaw("search"), Action::search);
}

ShortcutSet setOf(GlobalShortcut timeline, GlobalShortcut search) {
  return ShortcutSet{timeline, search};
}

// Space alone or with only Shift needs a modifier. Super alone or with Shift on a letter is
// reserved for apps, but adding Alt or Ctrl passes. Function keys pass with any modifiers. Each
// case is put in both slots, so both actions follow the same rules.
TEST(ShortcutSet, ProblemReportsTheFirstBrokenRule) {
  const GlobalShortcut other{37, M::option | M::command, "L"};
  struct Case {
    const char* name;
    GlobalShortcut shortcut;
    std::optional<ShortcutProblem> expected;
  };
  const std::vector<Case> cases{
      {"Space alone", {49, M(), "Space"}, ShortcutProblem::needsModifier()},
      {"Shift+Space", {49, M::shift, "Space"}, ShortcutProblem::needsModifier()},
      {"Super+K", {40, M::command, "K"}, ShortcutProblem::usedByApps()},
      {"Shift+Super+K", {40, M::command | M::shift, "K"}, ShortcutProblem::usedByApps()},
      {"Alt+Super+K", {40, M::option | M::command, "K"}, std::nullopt},
      {"Ctrl+Shift+K", {40, M::control | M::shift, "K"}, std::nullopt},
      {"F5", {96, M(), "F5"}, std::nullopt},
      {"Shift+F5", {96, M::shift, "F5"}, std::nullopt},
      {"Super+F5", {96, M::command, "F5"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setOf(c.shortcut, other).problem(Action::timeline), c.expected) << c.name;
    EXPECT_EQ(setOf(other, c.shortcut).problem(Action::search), c.expected) << c.name;
  }
  EXPECT_EQ(ShortcutSet::defaults().problem(Action::timeline), std::nullopt);
  EXPECT_EQ(ShortcutSet::defaults().problem(Action::search), std::nullopt);
}

// When both actions share a shortcut, each action's problem names the other action in its message.
TEST(ShortcutSet, AShortcutTakenByTheOtherActionNamesIt) {
  const GlobalShortcut k{40, M::option | M::command, "K"};
  const ShortcutSet same = setOf(k, k);
  ASSERT_EQ(same.problem(Action::search), ShortcutProblem::usedByOtherAction(Action::timeline));
  EXPECT_EQ(same.problem(Action::search)->message(), "Open timeline already uses this shortcut.");
  ASSERT_EQ(same.problem(Action::timeline), ShortcutProblem::usedByOtherAction(Action::search));
  EXPECT_EQ(same.problem(Action::timeline)->message(),
            "Search everything already uses this shortcut.");

  // Modifier rules come first; a different key text is a different shortcut.
  const GlobalShortcut shiftSpace{49, M::shift, "Space"};
  // Shift+Space in both slots reports the modifier rule and not the clash, because modifier rules
  // are checked first.
  EXPECT_EQ(setOf(shiftSpace, shiftSpace).problem(Action::search),
            ShortcutProblem::needsModifier());
  // Same code and modifiers but key text "Q" count as another shortcut, so there is no clash.
  EXPECT_EQ(setOf(k, GlobalShortcut{40, k.modifiers, "Q"}).problem(Action::search), std::nullopt);

  ShortcutSet edited = ShortcutSet::defaults();
  // Indexing by Action gives a field that can be assigned; here it copies timeline into search.
  edited[Action::search] = edited[Action::timeline];
  EXPECT_EQ(edited.search, ShortcutSet::defaults().timeline);
  // ShortcutProblemError's what() carries the problem's message.
  EXPECT_EQ(ShortcutProblemError(*edited.problem(Action::search)).what(),
            std::string("Open timeline already uses this shortcut."));
}

TEST(ShortcutSet, Messages) {
  EXPECT_EQ(ShortcutProblem::needsModifier().message(), "Hold Super, Alt, or Ctrl with the key.");
  EXPECT_EQ(ShortcutProblem::usedByApps().message(),
            "Apps use this for their own commands. Add Alt or Ctrl.");
  EXPECT_EQ(ShortcutProblem::usedByMacOS().message(), "The system already uses this shortcut.");
  EXPECT_EQ(ShortcutProblem::usedByAnotherApp().message(),
            "Another app already uses this shortcut.");
}

// Each shortcut is stored as keyCode, integer modifier flags and key text, with timeline before
// search. A missing action, a missing key, a key code given as a string, or a key code of 70000
// (beyond 16 bits) throws.
TEST(ShortcutSet, JsonKeepsTheStoredIdentity) {
  const std::string stored =
      R"({"timeline":{"keyCode":49,"modifiers":2,"key":"Space"},"search":{"keyCode":49,"modifiers":6,"key":"Space"}})";
  EXPECT_EQ(nlohmann::ordered_json(ShortcutSet::defaults()).dump(), stored);
  EXPECT_EQ(nlohmann::json::parse(stored).get<ShortcutSet>(), ShortcutSet::defaults());

  for (
      const char* bad : {
          R"({"timeline":{"keyCode":49,"modifiers":2,"key":"Space"}})",
          R"({"timeline":{"keyCode":49,"modifiers":2,"key":"Space"},"search":{"keyCode":49,"modifiers":6}})",
          R"({"timeline":{"keyCode":49,"modifiers":2,"key":"Space"},"search":{"keyCode":"49","modifiers":6,"key":"Space"}})",
          R"({"timeline":{"keyCode":70000,"modifiers":2,"key":"Space"},"search":{"keyCode":49,"modifiers":6,"key":"Space"}})",
      }) {
    EXPECT_THROW(nlohmann::json::parse(bad).get<ShortcutSet>(), std::exception) << bad;
  }
}

}  // namespace
