// What each key does in each state of the timeline.
#include "tovi/ui/timeline/timeline_keyboard.h"

#include "timeline_test_support.h"
#include "tovi/ui/timeline/search_presentation.h"

namespace tovi::ui::test {
namespace {

using Action = KeyDecision::Action;

// This builds a key press that defaults to no modifiers, no text and the down phase, so rows spell
// out only what differs.
KeyPress press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QString text = {},
               KeyPhase phase = KeyPhase::down) {
  return {key, modifiers, std::move(text), phase};
}

// The six contexts differ only in their first three flags. The table shows their roles: the first
// is true in the presented contexts, where only Ctrl+K and Escape act. The second is true in the
// month contexts, where Up and Down step hours. The third is false in the no-frame contexts, where
// Return is passed on.
const KeyContext kOther{false, false, true, 7};
const KeyContext kMonth{false, true, true, 7};
const KeyContext kPresented{true, false, true, 7};
const KeyContext kPresentedMonth{true, true, true, 7};
const KeyContext kNoFrame{false, false, false, 7};
const KeyContext kMonthNoFrame{false, true, false, 7};

// Unused arguments stay zero, so equality with the decision under test compares every field, not
// just the action.
KeyDecision handled(Action a, std::int64_t amount = 0, std::int64_t hours = 0, double factor = 0) {
  return {true, a, amount, hours, factor};
}
// The default decision is what the table expects for every key that is passed on.
const KeyDecision kIgnored{};

TEST(TimelineKeys, Table) {
  const auto shift = Qt::ShiftModifier;
  const auto ctrl = Qt::ControlModifier;
  const auto alt = Qt::AltModifier;
  struct Case {
    const char* name;
    KeyPress press;
    KeyContext context;
    KeyDecision decision;
  };
  // Several rules are encoded in these rows. In the month, Left and Right carry a day count, and
  // Shift makes it seven, while Up and Down carry hours whatever Shift says. A repeated arrow is
  // ignored, but a repeated Return or Escape is handled with no action, so the held key is
  // swallowed without acting twice. Zooming uses 1.25 and 0.8, whose product is 1. Without a
  // frame, Return is passed on outside the month but opens the hour inside it.
  const std::vector<Case> cases{
      {"Left steps a frame back", press(Qt::Key_Left), kOther, handled(Action::selectBy, -1)},
      {"Right steps a frame on", press(Qt::Key_Right), kOther, handled(Action::selectBy, 1)},
      {"Shift-Left steps a run back", press(Qt::Key_Left, shift), kOther,
       handled(Action::stepRun, -1)},
      {"Shift-Right steps a run on", press(Qt::Key_Right, shift), kOther,
       handled(Action::stepRun, 1)},
      {"Alt-Left is a plain step", press(Qt::Key_Left, alt), kOther, handled(Action::selectBy, -1)},
      {"Ctrl-Left is a plain step", press(Qt::Key_Left, ctrl), kOther,
       handled(Action::selectBy, -1)},
      {"Left without a frame is still handled", press(Qt::Key_Left), kNoFrame,
       handled(Action::selectBy, -1)},
      {"a held Left does not repeat", press(Qt::Key_Left, {}, {}, KeyPhase::repeat), kOther,
       kIgnored},
      {"a released key does nothing", press(Qt::Key_Left, {}, {}, KeyPhase::up), kOther, kIgnored},
      {"Up outside the month is passed on", press(Qt::Key_Up), kOther, kIgnored},
      {"Down outside the month is passed on", press(Qt::Key_Down), kOther, kIgnored},
      {"Left in the month: a day back", press(Qt::Key_Left), kMonth,
       handled(Action::stepMonth, -1, 0)},
      {"Shift-Right in the month: a week on", press(Qt::Key_Right, shift), kMonth,
       handled(Action::stepMonth, 7, 0)},
      {"Shift-Left in the month: a week back", press(Qt::Key_Left, shift), kMonth,
       handled(Action::stepMonth, -7, 0)},
      {"Up in the month: an hour back", press(Qt::Key_Up), kMonth,
       handled(Action::stepMonth, 0, -1)},
      {"Shift-Up in the month: still an hour", press(Qt::Key_Up, shift), kMonth,
       handled(Action::stepMonth, 0, -1)},
      {"Down in the month: an hour on", press(Qt::Key_Down), kMonth,
       handled(Action::stepMonth, 0, 1)},
      {"Return opens the moment", press(Qt::Key_Return, {}, QStringLiteral("\r")), kOther,
       handled(Action::openMoment)},
      {"Return without a frame is passed on", press(Qt::Key_Return), kNoFrame, kIgnored},
      {"Return in the month opens the hour", press(Qt::Key_Return), kMonthNoFrame,
       handled(Action::openMonthHour)},
      {"a held Return acts once", press(Qt::Key_Return, {}, {}, KeyPhase::repeat), kOther,
       handled(Action::none)},
      {"Ctrl+= zooms in", press(Qt::Key_Equal, ctrl, QStringLiteral("=")), kOther,
       handled(Action::zoom, 0, 0, 1.25)},
      {"Ctrl+Shift typing + zooms in", press(Qt::Key_Plus, ctrl | shift, QStringLiteral("+")),
       kOther, handled(Action::zoom, 0, 0, 1.25)},
      {"Ctrl+- zooms out", press(Qt::Key_Minus, ctrl, QStringLiteral("-")), kOther,
       handled(Action::zoom, 0, 0, 0.8)},
      {"= without Ctrl is passed on", press(Qt::Key_Equal, {}, QStringLiteral("=")), kOther,
       kIgnored},
      {"- without Ctrl is passed on", press(Qt::Key_Minus, {}, QStringLiteral("-")), kOther,
       kIgnored},
      {"zoom keys do nothing in the month", press(Qt::Key_Equal, ctrl, QStringLiteral("=")), kMonth,
       kIgnored},
      {"Ctrl+K opens search", press(Qt::Key_K, ctrl, QStringLiteral("\x0b")), kOther,
       handled(Action::toggleSearch)},
      {"Ctrl+K in the month", press(Qt::Key_K, ctrl), kMonth, handled(Action::toggleSearch)},
      {"k alone is passed on", press(Qt::Key_K, {}, QStringLiteral("k")), kOther, kIgnored},
      {"/ opens search", press(Qt::Key_Slash, {}, QStringLiteral("/")), kOther,
       handled(Action::openSearch)},
      {"/ with any modifier", press(Qt::Key_Slash, ctrl | alt), kMonth,
       handled(Action::openSearch)},
      {"Escape leaves the timeline", press(Qt::Key_Escape), kOther, handled(Action::close)},
      {"Escape leaves from the month", press(Qt::Key_Escape), kMonth, handled(Action::close)},
      {"a held Escape acts once", press(Qt::Key_Escape, {}, {}, KeyPhase::repeat), kPresented,
       handled(Action::none)},
      {"an unrelated key is passed on", press(Qt::Key_A, {}, QStringLiteral("a")), kOther,
       kIgnored},
      // With the search panel presented, only Ctrl+K and Escape act.
      {"presented: Left", press(Qt::Key_Left), kPresented, kIgnored},
      {"presented: Right in the month", press(Qt::Key_Right), kPresentedMonth, kIgnored},
      {"presented: Up", press(Qt::Key_Up), kPresentedMonth, kIgnored},
      {"presented: Down", press(Qt::Key_Down), kPresentedMonth, kIgnored},
      {"presented: Return", press(Qt::Key_Return), kPresented, kIgnored},
      {"presented: Ctrl+=", press(Qt::Key_Equal, ctrl, QStringLiteral("=")), kPresented, kIgnored},
      {"presented: Ctrl+-", press(Qt::Key_Minus, ctrl, QStringLiteral("-")), kPresented, kIgnored},
      {"presented: /", press(Qt::Key_Slash, {}, QStringLiteral("/")), kPresented, kIgnored},
      {"presented: Ctrl+K", press(Qt::Key_K, ctrl), kPresented, handled(Action::toggleSearch)},
      {"presented: Escape closes the panel", press(Qt::Key_Escape), kPresented,
       handled(Action::closeSearch)},
  };
  // The case name goes onto the failure so the failing row is identified.
  for (const Case& c : cases)
    EXPECT_EQ(decideTimelineKey(c.press, c.context), c.decision) << c.name;
}

// The fixture joins a real model from the harness to a search presentation and a keyboard. It
// records each opened moment and counts the calls to close.
class Keyboard : public TimelineHarness {
 protected:
  // This member initialiser can use io and clock because the base harness is constructed before
  // this member. The presentation starts with no panel size, at progress 0.
  TimelineSearchPresentation search{std::nullopt, 0, io.get_executor(), clock};
  std::vector<model::Moment> opened;
  int closes = 0;
  // It is emplaced only after the harness's SetUp, since the keyboard is given *model.
  std::optional<TimelineKeyboard> keyboard;

  void SetUp() override {
    TimelineHarness::SetUp();
    keyboard.emplace(
        *model, search, [this](const model::Moment& m) { opened.push_back(m); },
        [this] { ++closes; });
  }
  bool handle(const KeyPress& p) { return keyboard->handle(p); }

  // The test advances a fixed 100 frame intervals rather than watching runningAnimation().
  void settle() {
    for (int i = 0; i < 100; ++i) advance(TimelineSearchPresentation::frameInterval);
  }
};

TEST_F(Keyboard, KeysDriveTheModelAndThePanel) {
  // With ten frames a minute apart, selection starts on index 9. Left moves it to 8, whose moment
  // Return later opens as id 9.
  loadFirst(makeTrack(model->historyRange(reference), evenly(1, at(2025, 3, 12, 9, 0), 10, 60s)));
  EXPECT_TRUE(handle(press(Qt::Key_Left)));
  EXPECT_EQ(model->selectedIndex(), 8);
  // Ctrl+= multiplies the scale by 1.25: from 6 points per frame to 7.5, leaving the selection
  // alone.
  EXPECT_TRUE(handle(press(Qt::Key_Equal, Qt::ControlModifier, QStringLiteral("="))));
  EXPECT_DOUBLE_EQ(model->pointsPerFrame(), 7.5);
  EXPECT_EQ(model->selectedIndex(), 8);
  EXPECT_TRUE(handle(press(Qt::Key_Return)));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].id, 9);

  // Escape twice with the panel open: the first closes it; the second leaves only once it has.
  EXPECT_TRUE(handle(press(Qt::Key_Slash, {}, QStringLiteral("/"))));
  // The slash only presents the panel, so expand() and settle() are needed to open it fully.
  search.expand();
  settle();
  // While the panel is presented, Escape closes the search rather than the timeline. The panel
  // stays presented during its close animation.
  EXPECT_TRUE(handle(press(Qt::Key_Escape)));
  EXPECT_TRUE(search.isPresented());
  // The panel is still presented, so this Escape also goes to the search, and closes stays at 0.
  EXPECT_TRUE(handle(press(Qt::Key_Escape)));
  EXPECT_EQ(closes, 0);
  settle();
  EXPECT_FALSE(search.isPresented());
  // Only once the panel is dismissed does Escape reach close().
  EXPECT_TRUE(handle(press(Qt::Key_Escape)));
  EXPECT_EQ(closes, 1);

  // In the month, Left moves the cursor a day.
  model->setScale(TimelineScale::month, 800);
  // The month cursor steps a day back from the 12 March frames, landing on the 11th at the 9:00
  // hour.
  EXPECT_TRUE(handle(press(Qt::Key_Left)));
  EXPECT_EQ(model->month().cursor()->start, at(2025, 3, 11, 9, 0));
}

}  // namespace
}  // namespace tovi::ui::test
