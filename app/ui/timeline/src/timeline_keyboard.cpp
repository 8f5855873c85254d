/*
 * Splits keyboard handling into a decision and its execution. decideTimelineKey maps a key press
 * and a snapshot of timeline state to a KeyDecision: whether the key is handled, which action to
 * take, and its amounts or zoom factor. TimelineKeyboard::handle builds that snapshot from the
 * model and the search presentation, carries the action out on them and reports whether the key
 * was consumed. Releases are never handled, and most keys ignore auto-repeat.
 */
#include "tovi/ui/timeline/timeline_keyboard.h"

#include "tovi/ui/timeline/search_presentation.h"
#include "tovi/ui/timeline/timeline_model.h"

namespace tovi::ui {
namespace {

using Action = KeyDecision::Action;

KeyDecision ignored() { return {}; }
// The fields fill in order: handled, then action, step amount, hours and zoom factor.
KeyDecision handled(Action action = Action::none, std::int64_t amount = 0, std::int64_t hours = 0,
                    double factor = 0) {
  return {true, action, amount, hours, factor};
}

// Compares the typed text as well as the key code, so a character reached through a different key
// on some layouts still counts.
bool types(const KeyPress& press, QChar c) { return press.text == QString(c); }

}  // namespace

KeyDecision decideTimelineKey(const KeyPress& press, const KeyContext& context) {
  if (press.phase == KeyPhase::up) return ignored();
  const bool repeat = press.phase == KeyPhase::repeat;
  const bool shift = press.modifiers.testFlag(Qt::ShiftModifier);
  const bool ctrl = press.modifiers.testFlag(Qt::ControlModifier);
  const bool presented = context.searchPresented;
  const bool month = context.monthScale;

  switch (press.key) {
    // Left and Right step the month cursor by a day, or by a week's days with Shift. Outside the
    // month they select the neighbouring frame, or with Shift jump to the neighbouring chip.
    case Qt::Key_Left:
    case Qt::Key_Right: {
      if (repeat || presented) return ignored();
      const int sign = press.key == Qt::Key_Left ? -1 : 1;
      if (month) return handled(Action::stepMonth, sign * (shift ? context.daysPerWeek : 1), 0);
      return handled(shift ? Action::stepRun : Action::selectBy, sign);
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
      // Up and Down are used only at month scale, where they move the cursor by one hour.
      if (repeat || presented || !month) return ignored();
      return handled(Action::stepMonth, 0, press.key == Qt::Key_Up ? -1 : 1);
    case Qt::Key_Return:
      if (presented) return ignored();
      // Return is claimed even when held, but only the first press opens anything.
      if (month) return repeat ? handled() : handled(Action::openMonthHour);
      if (!context.hasMoment) return ignored();
      // A held Return opens the moment once.
      return repeat ? handled() : handled(Action::openMoment);
    case Qt::Key_Escape:
      // A held Escape acts once: it must not close the panel and then leave the timeline.
      if (repeat) return handled();
      return handled(presented ? Action::closeSearch : Action::close);
    default: break;
  }
  if (repeat) return ignored();
  // Ctrl+K toggles search even while it is presented; K alone is ignored.
  if (press.key == Qt::Key_K) {
    return ctrl ? handled(Action::toggleSearch) : ignored();
  }
  if (press.key == Qt::Key_Slash || types(press, QLatin1Char('/'))) {
    return presented ? ignored() : handled(Action::openSearch);
  }
  const bool zoomIn = press.key == Qt::Key_Plus || press.key == Qt::Key_Equal ||
                      types(press, QLatin1Char('+')) || types(press, QLatin1Char('='));
  const bool zoomOut = press.key == Qt::Key_Minus || types(press, QLatin1Char('-'));
  if (zoomIn || zoomOut) {
    // Zooming needs Ctrl and a scale other than month, with search not presented.
    if (presented || month || !ctrl) return ignored();
    return handled(Action::zoom, 0, 0,
                   zoomIn ? TimelineKeyboard::zoomInFactor : TimelineKeyboard::zoomOutFactor);
  }
  return ignored();
}

TimelineKeyboard::TimelineKeyboard(TimelineModel& model, TimelineSearchPresentation& search,
                                   std::function<void(const model::Moment&)> onOpenMoment,
                                   std::function<void()> onClose, int daysPerWeek)
    : model_(model),
      search_(search),
      onOpenMoment_(std::move(onOpenMoment)),
      onClose_(std::move(onClose)),
      daysPerWeek_(daysPerWeek) {}

bool TimelineKeyboard::handle(const KeyPress& press) {
  // The moment is read once: its presence decides whether Return opens, and that same value is the
  // one opened.
  const auto moment = model_.selectedMoment();
  const KeyContext context{search_.isPresented(), model_.activeScale() == TimelineScale::month,
                           moment.has_value(), daysPerWeek_};
  const KeyDecision decision = decideTimelineKey(press, context);
  switch (decision.action) {
    case Action::none: break;
    // The index is relative and may run past either end; reportScrolledIndex clamps it into the
    // track.
    case Action::selectBy: model_.select(model_.selectedIndex() + decision.amount); break;
    case Action::stepRun: model_.stepSegment(decision.amount); break;
    case Action::stepMonth: model_.stepMonth(decision.amount, decision.hours); break;
    case Action::openMonthHour: model_.openMonthHour(); break;
    case Action::openMoment:
      if (moment && onOpenMoment_) onOpenMoment_(*moment);
      break;
    // Zooming keeps the selected frame as its anchor.
    case Action::zoom: model_.zoom(decision.factor, model_.selectedIndex()); break;
    case Action::toggleSearch: search_.toggle(); break;
    case Action::openSearch: search_.open(); break;
    case Action::closeSearch: search_.close(); break;
    case Action::close:
      if (onClose_) onClose_();
      break;
  }
  // A key is reported as consumed even when the model then does nothing with the action.
  return decision.handled;
}

}  // namespace tovi::ui
