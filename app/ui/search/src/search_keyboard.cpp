/*
 * Maps key presses to decisions with pure functions and applies the search decision to a
 * SearchModel; only handleSearchKey changes the model or calls the handlers.
 */
#include "tovi/ui/search/search_keyboard.h"

#include "tovi/ui/search/search_model.h"

#include <algorithm>

namespace tovi::ui {

SearchKeyDecision decideSearchKey(int key, Qt::KeyboardModifiers modifiers, bool searchWindowActive,
                                  bool hasModel) {
  using Action = SearchKeyDecision::Action;
  if (!searchWindowActive || !hasModel) return {};
  // Ctrl, Alt or Meta lets the key through so shortcuts reach the field; Shift and the keypad flag
  // are not in the mask, so they change nothing.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return {Action::open, 0};
    case Qt::Key_Escape: return {Action::escape, 0};
    case Qt::Key_Left: return {Action::move, -1};
    case Qt::Key_Right: return {Action::move, 1};
    // Down and Up move by a whole row of the three-column grid: from index 4, Down asks for 7 and
    // Up for 1, and moveSelection clamps the result.
    case Qt::Key_Down: return {Action::move, SearchModel::resultColumnCount};
    case Qt::Key_Up: return {Action::move, -SearchModel::resultColumnCount};
    default: return {};
  }
}

MenuKeyDecision decideMenuKey(int key, Qt::KeyboardModifiers modifiers, int highlighted,
                              int count) {
  using Action = MenuKeyDecision::Action;
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  // Closing is decided before the count check, so Escape, Tab and Backtab close even an empty
  // menu.
  if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab)
    return {Action::close, -1};
  if (count <= 0) return {};
  const int last = count - 1;
  const bool valid = highlighted >= 0 && highlighted <= last;
  switch (key) {
    // With no valid highlight, Down starts at the first entry and Up at the last; with count 5 and
    // highlight 4, Down stays at 4.
    case Qt::Key_Down: return {Action::highlight, valid ? std::min(highlighted + 1, last) : 0};
    case Qt::Key_Up: return {Action::highlight, valid ? std::max(highlighted - 1, 0) : last};
    case Qt::Key_Home:
    case Qt::Key_PageUp: return {Action::highlight, 0};
    case Qt::Key_End:
    case Qt::Key_PageDown: return {Action::highlight, last};
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Choosing needs a highlighted entry in range; otherwise the decision is none.
      return valid ? MenuKeyDecision{Action::choose, highlighted} : MenuKeyDecision{};
    default: return {};
  }
}

bool handleSearchKey(SearchModel& model, int key, Qt::KeyboardModifiers modifiers,
                     bool searchWindowActive,
                     const std::function<void(const model::SearchHit&)>& onOpen,
                     const std::function<void()>& onClose) {
  // hasModel is passed as true because the caller already holds a model reference.
  const SearchKeyDecision decision = decideSearchKey(key, modifiers, searchWindowActive, true);
  switch (decision.action) {
    case SearchKeyDecision::Action::pass: return false;
    case SearchKeyDecision::Action::open:
      if (auto hit = model.selectedHit(); hit && onOpen) onOpen(*hit);
      return true;
    case SearchKeyDecision::Action::escape:
      if (!model.query().isEmpty()) {
        model.clearQuery();
      } else if (onClose) {
        onClose();
      }
      return true;
    case SearchKeyDecision::Action::move: model.moveSelection(decision.step); return true;
  }
  return false;
}

}  // namespace tovi::ui
