#include "tovi/ui/search/search_keyboard.h"

#include "tovi/ui/search/search_model.h"

namespace tovi::ui {

SearchKeyDecision decideSearchKey(int key, Qt::KeyboardModifiers modifiers, bool searchWindowActive,
                                  bool hasModel) {
  using Action = SearchKeyDecision::Action;
  if (!searchWindowActive || !hasModel) return {};
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return {Action::open, 0};
    case Qt::Key_Escape: return {Action::escape, 0};
    case Qt::Key_Left: return {Action::move, -1};
    case Qt::Key_Right: return {Action::move, 1};
    case Qt::Key_Down: return {Action::move, SearchModel::resultColumnCount};
    case Qt::Key_Up: return {Action::move, -SearchModel::resultColumnCount};
    default: return {};
  }
}

bool handleSearchKey(SearchModel& model, int key, Qt::KeyboardModifiers modifiers,
                     bool searchWindowActive,
                     const std::function<void(const model::SearchHit&)>& onOpen,
                     const std::function<void()>& onClose) {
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
