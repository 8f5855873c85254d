#pragma once
// The timeline's keys: what each key press does, decided from the press and the screen's state
// (a pure table), and applied to the model and the search presentation. Ctrl stands where the
// design says Command. Every press is answered handled (consumed) or ignored (passed on).
#include <Qt>
#include <QtCore/QString>

#include <cstdint>
#include <functional>

#include "tovi/model/moments.h"

namespace tovi::ui {

class TimelineModel;
class TimelineSearchPresentation;

enum class KeyPhase { down, repeat, up };

struct KeyPress {
  int key = 0;  // a Qt::Key
  Qt::KeyboardModifiers modifiers;
  QString text;  // the characters typed
  KeyPhase phase = KeyPhase::down;
};

struct KeyContext {
  bool searchPresented = false;
  bool monthScale = false;
  bool hasMoment = false;  // a frame is selected
  int daysPerWeek = 7;
};

struct KeyDecision {
  enum class Action {
    none,           // handled without an action, or ignored
    selectBy,       // select(selectedIndex + amount)
    stepRun,        // stepSegment(amount)
    stepMonth,      // stepMonth(amount days, hours)
    openMonthHour,  // openMonthHour()
    openMoment,     // onOpenMoment(selectedMoment)
    zoom,           // zoom(factor, keeping the selection)
    toggleSearch,   // search.toggle()
    openSearch,     // search.open()
    closeSearch,    // search.close()
    close,          // onClose()
  };
  bool handled = false;
  Action action = Action::none;
  std::int64_t amount = 0;
  std::int64_t hours = 0;
  double factor = 0;
  friend bool operator==(const KeyDecision&, const KeyDecision&) = default;
};

KeyDecision decideTimelineKey(const KeyPress& press, const KeyContext& context);

class TimelineKeyboard {
 public:
  static constexpr double zoomInFactor = 1.25;
  static constexpr double zoomOutFactor = 0.8;

  TimelineKeyboard(TimelineModel& model, TimelineSearchPresentation& search,
                   std::function<void(const model::Moment&)> onOpenMoment,
                   std::function<void()> onClose, int daysPerWeek = 7);

  // True when the press was handled.
  bool handle(const KeyPress& press);

 private:
  TimelineModel& model_;
  TimelineSearchPresentation& search_;
  std::function<void(const model::Moment&)> onOpenMoment_;
  std::function<void()> onClose_;
  int daysPerWeek_;
};

}  // namespace tovi::ui
