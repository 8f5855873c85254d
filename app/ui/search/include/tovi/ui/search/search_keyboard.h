#pragma once
// What the search screen does with a key pressed while its query field has the focus: Return
// opens the selected hit, Escape clears the query and then closes, the arrows move through the
// three-column grid; everything else, and every key held with Ctrl, Alt or Super, reaches the
// field. Shift, Caps Lock and the keypad flag do not matter.
#include <Qt>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>

#include "tovi/model/moments.h"

namespace tovi::ui {

class SearchModel;

struct SearchKeyDecision {
  enum class Action { pass, open, escape, move };
  Action action = Action::pass;
  std::int64_t step = 0;  // for move: -1, +1, +3 or -3

  bool swallows() const { return action != Action::pass; }
  friend bool operator==(const SearchKeyDecision&, const SearchKeyDecision&) = default;
};

// `searchWindowActive`: the key arrived at the window that shows the search and that window has
// the focus. `hasModel`: the screen's model still exists.
SearchKeyDecision decideSearchKey(int key, Qt::KeyboardModifiers modifiers, bool searchWindowActive,
                                  bool hasModel);

// What an open filter menu does with a key: Up and Down move the highlighted entry (stopping at
// the ends), Home and End go to the first and last, Return, Enter and Space choose the highlighted
// entry, Escape and Tab close the menu. The menu takes every key while it is open, so none
// reaches the screen behind it.
struct MenuKeyDecision {
  enum class Action { none, highlight, choose, close };
  Action action = Action::none;
  int index = -1;  // for highlight and choose

  friend bool operator==(const MenuKeyDecision&, const MenuKeyDecision&) = default;
};

// `highlighted`: the entry highlighted now (-1 for none); `count`: the number of entries.
MenuKeyDecision decideMenuKey(int key, Qt::KeyboardModifiers modifiers, int highlighted, int count);

// Applies a key to the model; returns true when the key was taken (the field must not see it).
// Return opens the selected hit (and is taken also when nothing is selected); Escape clears a
// non-empty query (as typed, spaces count) or else closes.
bool handleSearchKey(SearchModel& model, int key, Qt::KeyboardModifiers modifiers,
                     bool searchWindowActive,
                     const std::function<void(const model::SearchHit&)>& onOpen,
                     const std::function<void()>& onClose);

}  // namespace tovi::ui
