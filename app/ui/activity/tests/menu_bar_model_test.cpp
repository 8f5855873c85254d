/*
 * Tests MenuBarAction's row lists, shortcuts and paused rule, then drives MenuBarModel against a
 * FakeMemoryService on an asio io_context that nothing runs until the fixture's poll(). The
 * model's status task and summary fetches start from appear(). A status pushed with setStatus, or
 * a summary call answered with resolve or fail, reaches the model only on the next poll. Highlight
 * moves, Return and hover are checked against the rows the current status and update title would
 * show. TearDown releases the model before waking its status task, so the suspended task can
 * finish.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <asio/io_context.hpp>
#include <memory>
#include <stdexcept>

#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/ui/activity/menu_bar_model.h"
#include "tovi_qt_printers.h"

namespace tovi::ui {
namespace {

using K = MenuBarAction::Kind;
using model::RecorderStatus;

// Plain actions only; an update row needs MenuBarAction::update with its title.
MenuBarAction a(K kind) { return MenuBarAction::of(kind); }

// Reduces rows to their titles so a whole list compares against literal strings in one
// expectation.
std::vector<QString> titles(const std::vector<MenuBarAction>& rows) {
  std::vector<QString> out;
  for (const auto& r : rows) out.push_back(r.title());
  return out;
}

TEST(MenuBarRows, ListsForEachStateAndUpdate) {
  // Paused (true) with no update title: resume takes the place of pause, there is no update row,
  // and the settings title ends in an ellipsis character.
  EXPECT_EQ(titles(MenuBarAction::rows(true, std::nullopt)),
            (std::vector<QString>{"Open Timeline", "Search", "Activity", "Resume Recording",
                                  QString::fromUtf8("Settings\u2026"), "Quit Tovi"}));
  // Not paused with an update title: the update row sits between pause and settings, seven rows in
  // all.
  EXPECT_EQ(MenuBarAction::rows(false, QStringLiteral("Relaunch to Update")),
            (std::vector{a(K::openTimeline), a(K::search), a(K::activity), a(K::pause),
                         MenuBarAction::update(QStringLiteral("Relaunch to Update")),
                         a(K::settings), a(K::quit)}));
  EXPECT_EQ(MenuBarAction::application(QString()).size(), 3u);  // an empty title still makes a row
  EXPECT_EQ(a(K::settings).keyboardShortcut(), QStringLiteral("Ctrl+,"));
  EXPECT_EQ(a(K::quit).keyboardShortcut(), QStringLiteral("Ctrl+Q"));
  EXPECT_EQ(a(K::search).keyboardShortcut(), std::nullopt);
  // Update rows compare by title, which is how a highlight left on an outdated update row is told
  // apart from the current one.
  EXPECT_NE(MenuBarAction::update(QStringLiteral("a")), MenuBarAction::update(QStringLiteral("b")));

  struct Case {
    RecorderStatus status;
    bool paused;
  };
  // Only recording and needsPermission count as not paused; paused with or without an end time,
  // and stopped, count as paused, which decides between the pause and the resume row.
  const Case cases[] = {{RecorderStatus::recording(), false},
                        {RecorderStatus::needsPermission(), false},
                        {RecorderStatus::paused(std::nullopt), true},
                        {RecorderStatus::paused(QDateTime::currentDateTime()), true},
                        {RecorderStatus::stopped(), true}};
  for (const Case& c : cases) EXPECT_EQ(countsAsPaused(c.status), c.paused);
}

class MenuBarModelTest : public ::testing::Test {
 protected:
  // The model's tasks run on this context, and only while poll() runs it.
  asio::io_context io;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  // Members initialise in declaration order, so io and memory already exist when the model takes
  // the fake and io's executor.
  std::unique_ptr<MenuBarModel> model = std::make_unique<MenuBarModel>(memory, io.get_executor());

  void poll() {
    // poll() leaves the context stopped once it runs out of ready work; without restart() every
    // later poll would do nothing.
    io.restart();
    io.poll();
  }
  void TearDown() override {
    // The model goes first, then the status is pushed and polled, so the wake reaches a task whose
    // model is already gone.
    model.reset();
    memory->setStatus(RecorderStatus::stopped());  // wakes the status task so it ends
    poll();
  }
  // Only onScreen is set, and the tests read it back to tell one fetch's answer from another's.
  model::TodaySummary summary(double onScreen) {
    model::TodaySummary s;
    s.onScreen = onScreen;
    return s;
  }
};

TEST_F(MenuBarModelTest, HighlightMovesAndWraps) {
  // Starts the status stream, so each case's setStatus reaches the model.
  model->appear();
  poll();
  const std::optional<QString> none;
  const auto update = std::optional<QString>(QStringLiteral("Relaunch to Update"));
  struct Case {
    const char* name;
    std::optional<MenuBarAction> from;
    RecorderStatus status;
    std::optional<QString> update;
    int step;
    MenuBarAction to;
  };
  // A row that is not shown behaves like no highlight: from pause under a paused status, +1 lands
  // on the first row and -1 on the last. An update row with another title is not shown either.
  // With an update, the row above settings is the update row; after activity comes pause when not
  // paused (needsPermission), resume when stopped.
  const Case cases[] = {
      {"nothing, down", std::nullopt, RecorderStatus::recording(), none, 1, a(K::openTimeline)},
      {"nothing, up", std::nullopt, RecorderStatus::recording(), none, -1, a(K::quit)},
      {"last, down", a(K::quit), RecorderStatus::recording(), none, 1, a(K::openTimeline)},
      {"first, up", a(K::openTimeline), RecorderStatus::recording(), none, -1, a(K::quit)},
      {"pause gone, down", a(K::pause), RecorderStatus::paused(std::nullopt), none, 1,
       a(K::openTimeline)},
      {"pause gone, up", a(K::pause), RecorderStatus::paused(std::nullopt), none, -1, a(K::quit)},
      {"settings up to update", a(K::settings), RecorderStatus::recording(), update, -1,
       MenuBarAction::update(*update)},
      {"outdated update, down", MenuBarAction::update(QStringLiteral("Update to Tovi 2")),
       RecorderStatus::recording(), update, 1, a(K::openTimeline)},
      {"activity down to pause", a(K::activity), RecorderStatus::needsPermission(), none, 1,
       a(K::pause)},
      {"activity down to resume", a(K::activity), RecorderStatus::stopped(), none, 1, a(K::resume)},
  };
  for (const Case& c : cases) {
    memory->setStatus(c.status);
    poll();
    // The rows depend on the status, so the case stops if the poll did not deliver it.
    ASSERT_EQ(model->status(), c.status) << c.name;
    model->setHighlighted(c.from);
    model->moveHighlight(c.step, c.update);
    EXPECT_EQ(model->highlighted(), c.to) << c.name;
  }
}

TEST_F(MenuBarModelTest, ReturnActsOnlyOnARowThatIsShown) {
  EXPECT_EQ(model->actionForReturn(std::nullopt), std::nullopt);
  // Before any status arrives the model reports recording, so the pause row is shown and Return
  // yields it.
  model->setHighlighted(a(K::pause));
  EXPECT_EQ(model->actionForReturn(std::nullopt), a(K::pause));
  model->appear();
  poll();
  memory->setStatus(RecorderStatus::paused(std::nullopt));
  poll();
  // The highlight stays on the pause row, which is no longer shown: Return does nothing.
  EXPECT_EQ(model->highlighted(), a(K::pause));
  EXPECT_EQ(model->actionForReturn(std::nullopt), std::nullopt);
  model->setHighlighted(MenuBarAction::update(QStringLiteral("Update to Tovi 2")));
  // An update row acts only when its title matches the current update title passed to
  // actionForReturn.
  EXPECT_EQ(model->actionForReturn(QStringLiteral("Relaunch to Update")), std::nullopt);
  EXPECT_EQ(model->actionForReturn(QStringLiteral("Update to Tovi 2")),
            MenuBarAction::update(QStringLiteral("Update to Tovi 2")));
}

TEST_F(MenuBarModelTest, HoverLeavingClearsOnlyItsOwnHighlight) {
  // Hovering into search highlights it; the keyboard then moves the highlight on to activity.
  model->hover(a(K::search), true);
  model->moveHighlight(1, std::nullopt);
  EXPECT_EQ(model->highlighted(), a(K::activity));
  // Leaving search no longer matters, because the highlight has left it.
  model->hover(a(K::search), false);
  EXPECT_EQ(model->highlighted(), a(K::activity));
  model->hover(a(K::activity), false);
  EXPECT_EQ(model->highlighted(), std::nullopt);
}

TEST_F(MenuBarModelTest, StatusFollowsTheStreamAndSummaryIsFetchedAtEveryOpening) {
  int statusChanges = 0;
  // Counts statusChanged so that only real changes are shown to emit.
  QObject::connect(model.get(), &MenuBarModel::statusChanged, [&] { ++statusChanges; });
  EXPECT_EQ(model->status(), RecorderStatus::recording());  // before the first status
  memory->setStatus(RecorderStatus::recording());
  model->appear();
  poll();
  EXPECT_EQ(statusChanges, 0);  // an equal status is stored silently
  // The first appear opens the single status stream.
  EXPECT_EQ(memory->openStatusStreams(), 1u);
  ASSERT_EQ(memory->todaySummaryCalls.count(), 1u);
  // resolve(index, value) answers the numbered call; the model sees the value on the next poll.
  memory->todaySummaryCalls.resolve(0, summary(600));
  poll();
  ASSERT_TRUE(model->summary());
  EXPECT_EQ(model->summary()->onScreen, 600);

  // Opened again (after midnight): fetched again, one status stream still.
  model->appear();
  poll();
  ASSERT_EQ(memory->todaySummaryCalls.count(), 2u);
  EXPECT_EQ(memory->openStatusStreams(), 1u);
  memory->todaySummaryCalls.resolve(1, summary(5));
  poll();
  EXPECT_EQ(model->summary()->onScreen, 5);

  // Two openings in quick succession: the earlier answer, arriving last, is dropped.
  model->appear();
  model->appear();
  poll();
  // The two appears made calls 2 and 3; call 3 belongs to the later opening.
  ASSERT_EQ(memory->todaySummaryCalls.count(), 4u);
  memory->todaySummaryCalls.resolve(3, summary(70));
  poll();
  memory->todaySummaryCalls.resolve(2, summary(65));
  poll();
  EXPECT_EQ(model->summary()->onScreen, 70);

  // A failed fetch clears the figures; the status keeps following the stream.
  model->appear();
  poll();
  // Call 4 comes from the appear just above.
  memory->todaySummaryCalls.fail(4, std::runtime_error("busy"));
  poll();
  EXPECT_FALSE(model->summary());
  memory->setStatus(RecorderStatus::needsPermission());
  poll();
  EXPECT_EQ(model->status(), RecorderStatus::needsPermission());
  // Only the switch to needsPermission counted; the earlier equal recording status emitted
  // nothing.
  EXPECT_EQ(statusChanges, 1);
}

}  // namespace
}  // namespace tovi::ui
