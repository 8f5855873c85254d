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
    EXPECT_EQ(d.swallows(), c.expected.action != Action::pass);
  }
}

}  // namespace
}  // namespace tovi::ui
