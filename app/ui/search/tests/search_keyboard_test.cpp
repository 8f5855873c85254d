/*
 * Runs table-driven tests of two pure functions. decideSearchKey maps a key, its modifiers,
 * whether the window is active and whether the model exists to a search-screen action with a step.
 * decideMenuKey maps a key pressed in an open filter menu, with the highlighted index and the
 * entry count, to highlight, choose or close. SCOPED_TRACE puts each row's name on any failure. A
 * default-built expected value means the key passes through untouched.
 */
#include <gtest/gtest.h>

#include "tovi/ui/search/search_keyboard.h"

namespace tovi::ui {
namespace {

using Action = SearchKeyDecision::Action;

TEST(SearchKeyboard, DecisionTable) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool active;
    bool hasModel;
    SearchKeyDecision expected;
  };
  const Qt::KeyboardModifiers none;
  // Up and Down move by three, one grid row, while Left and Right move by one. The keypad and
  // Shift modifiers leave the action alone, but Control, Alt and Meta hand the key to the text
  // field. An inactive window or a missing model passes every key.
  const std::vector<Case> cases{
      {"Return opens", Qt::Key_Return, none, true, true, {Action::open, 0}},
      {"keypad Enter opens", Qt::Key_Enter, Qt::KeypadModifier, true, true, {Action::open, 0}},
      {"Escape", Qt::Key_Escape, none, true, true, {Action::escape, 0}},
      {"Left", Qt::Key_Left, none, true, true, {Action::move, -1}},
      {"Right", Qt::Key_Right, Qt::KeypadModifier, true, true, {Action::move, 1}},
      {"Down is a row", Qt::Key_Down, none, true, true, {Action::move, 3}},
      {"Up is a row", Qt::Key_Up, none, true, true, {Action::move, -3}},
      {"Shift+Left still moves", Qt::Key_Left, Qt::ShiftModifier, true, true, {Action::move, -1}},
      {"Ctrl+A reaches the field", Qt::Key_A, Qt::ControlModifier, true, true, {}},
      {"Ctrl+Return reaches the field", Qt::Key_Return, Qt::ControlModifier, true, true, {}},
      {"Alt+Left reaches the field", Qt::Key_Left, Qt::AltModifier, true, true, {}},
      {"Super+Down reaches the field", Qt::Key_Down, Qt::MetaModifier, true, true, {}},
      {"typing reaches the field", Qt::Key_K, none, true, true, {}},
      {"another window has the focus", Qt::Key_Return, none, false, true, {}},
      {"the model is gone", Qt::Key_Escape, none, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchKeyDecision d = decideSearchKey(c.key, c.modifiers, c.active, c.hasModel);
    EXPECT_EQ(d, c.expected);
    // Checked on every row: each action except pass swallows the key.
    EXPECT_EQ(d.swallows(), c.expected.action != Action::pass);
  }
}

TEST(SearchKeyboard, OpenMenuDecisionTable) {
  using Menu = MenuKeyDecision::Action;
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int highlighted;
    int count;
    MenuKeyDecision expected;
  };
  const Qt::KeyboardModifiers none;
  // The highlight clamps at both ends and never wraps: Down from 4 of 5 stays at 4. With nothing
  // highlighted (-1), Down takes 0 and Up takes 4. Choosing needs a highlight inside [0, count),
  // so -1 and 7 of 5 pass. Escape and Tab close even an empty menu, with index -1.
  const std::vector<Case> cases{
      {"Down from nothing takes the first", Qt::Key_Down, none, -1, 5, {Menu::highlight, 0}},
      {"Down moves on", Qt::Key_Down, none, 1, 5, {Menu::highlight, 2}},
      {"Down stops at the last", Qt::Key_Down, none, 4, 5, {Menu::highlight, 4}},
      {"Up from nothing takes the last", Qt::Key_Up, none, -1, 5, {Menu::highlight, 4}},
      {"Up stops at the first", Qt::Key_Up, none, 0, 5, {Menu::highlight, 0}},
      {"Home", Qt::Key_Home, none, 3, 5, {Menu::highlight, 0}},
      {"End", Qt::Key_End, Qt::KeypadModifier, 0, 5, {Menu::highlight, 4}},
      {"Return chooses", Qt::Key_Return, none, 2, 5, {Menu::choose, 2}},
      {"keypad Enter chooses", Qt::Key_Enter, Qt::KeypadModifier, 0, 5, {Menu::choose, 0}},
      {"Space chooses", Qt::Key_Space, none, 3, 5, {Menu::choose, 3}},
      {"Return with nothing highlighted", Qt::Key_Return, none, -1, 5, {}},
      {"a highlight past the entries", Qt::Key_Return, none, 7, 5, {}},
      {"Escape closes", Qt::Key_Escape, none, 2, 5, {Menu::close, -1}},
      {"Tab closes", Qt::Key_Tab, none, 2, 5, {Menu::close, -1}},
      {"Escape closes an empty menu", Qt::Key_Escape, none, -1, 0, {Menu::close, -1}},
      {"Down in an empty menu", Qt::Key_Down, none, -1, 0, {}},
      {"a letter", Qt::Key_K, none, 2, 5, {}},
      {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 2, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decideMenuKey(c.key, c.modifiers, c.highlighted, c.count), c.expected);
  }
}

}  // namespace
}  // namespace tovi::ui
