// The first run: every step's texts and rules, the try-out's key caps, the agent rows, and the
// controller walking a fresh user through the window (with screenshots of every step).
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <asio/io_context.hpp>
#include <stdexcept>

#include "tovi/model/testing/qml_warnings.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/onboarding/onboarding_controller.h"

namespace tovi::ui {
namespace {

using tovi::model::AgentClient;
using tovi::model::GlobalShortcut;
using tovi::model::ShortcutSet;
using S = OnboardingStep;
using M = GlobalShortcut::Modifiers;

// Walks the steps in raw order, so onboardingStep(i) for i from 0 to 5 must equal each case's
// step, and the table fixes every title, progress text and action label as the user reads them.
TEST(OnboardingSteps, TextsAndRulesOfEveryStep) {
  const struct {
    S step;
    const char* title;
    int heated;
    const char* progress;
    bool skippable;
    const char* action;
  } cases[] = {
      {S::welcome, "Every moment leaves an echo.", 0, "Step 0 of 4", false, "Get started"},
      {S::permissions, "Let Tovi see your screen", 1, "Step 1 of 4", false, "Continue"},
      {S::timeline, "Go back to any moment", 2, "Step 2 of 4", true, "Continue"},
      {S::search, "Find anything you saw", 3, "Step 3 of 4", true, "Continue"},
      {S::agents, "Let your agents remember too", 4, "Step 4 of 4", false, "Continue"},
      {S::ready, "Tovi is remembering", 4, "All set", false, "Done"},
  };
  int i = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(onboardingStep(i++), c.step);
    EXPECT_EQ(title(c.step), c.title);
    EXPECT_EQ(heatedParts(c.step), c.heated) << c.title;
    EXPECT_EQ(progressTitle(c.step), c.progress);
    EXPECT_EQ(isSkippable(c.step), c.skippable) << c.title;
    EXPECT_EQ(actionTitle(c.step), c.action);
  }
  // 6 and -1 are the nearest values on either side of the accepted range of 0 to 5.
  EXPECT_FALSE(onboardingStep(6));
  EXPECT_FALSE(onboardingStep(-1));

  ShortcutSet set = ShortcutSet::defaults();
  EXPECT_EQ(detail(S::timeline, set),
            "Press Alt and Space together. Your timeline opens over everything. Press Escape to "
            "come back here.");
  EXPECT_EQ(detail(S::search, set),
            "Press Alt, Shift and Space, then type a word you saw a minute ago.");
  // Changes only the timeline shortcut, to three modifiers and a letter: its detail text must list
  // every part, and the loop below checks that the four steps without a shortcut keep their texts.
  set.timeline = {40, M::control | M::option | M::command, QStringLiteral("K")};
  EXPECT_EQ(detail(S::timeline, set),
            "Press Ctrl, Alt, Super and K together. Your timeline opens over everything. Press "
            "Escape to come back "
            "here.");
  for (S fixed : {S::welcome, S::permissions, S::agents, S::ready}) {
    EXPECT_EQ(detail(fixed, set), detail(fixed, ShortcutSet::defaults()));
  }
  EXPECT_EQ(detail(S::ready, set),
            "It lives in your system tray, where you can pause it at any time. Two shortcuts are "
            "all you need.");
}

// Checks allowsContinue across mixes of permission grants and opened shortcuts; an agent list and
// an agent error never hold back any step.
TEST(OnboardingSteps, WhenEachStepMayGoOn) {
  const AgentClient claude{AgentClient::Kind::claudeCode, QStringLiteral("Claude Code"), true,
                           false};
  // Builds a state from the fields the gates read; agents and the error default to empty.
  const auto st = [](PermissionsState p, bool timeline, bool search,
                     std::vector<AgentClient> agents = {}, std::optional<QString> error = {}) {
    OnboardingState state;
    state.permissions = p;
    state.hasOpenedTimeline = timeline;
    state.hasOpenedSearch = search;
    state.agents = std::move(agents);
    state.agentError = std::move(error);
    return state;
  };
  // PermissionsState is brace-built from three flags, screen recording first and accessibility
  // second. With the third flag false, as in the no-bus case, screen recording alone completes the
  // permissions; with it true, both grants are needed.
  const struct {
    const char* what;
    OnboardingState state;
    bool permissions, timeline, search;
  } cases[] = {
      {"nothing yet", st({}, false, false), false, false, false},
      {"screen only", st({true, false, true}, false, false), false, false, false},
      {"accessibility only", st({false, true, true}, false, false), false, false, false},
      {"both", st({true, true, true}, false, false), true, false, false},
      {"screen, and no accessibility bus", st({true, false, false}, false, false), true, false,
       false},
      {"search opened on the timeline step", st({}, false, true), false, false, true},
      {"timeline opened", st({}, true, false), false, true, false},
      {"agents and an error", st({}, false, false, {claude}, QStringLiteral("x")), false, false,
       false},
  };
  // Welcome, agents and ready pass in every case, the default branch of allowsContinue.
  for (const auto& c : cases) {
    EXPECT_EQ(c.state.allowsContinue(S::permissions), c.permissions) << c.what;
    EXPECT_EQ(c.state.allowsContinue(S::timeline), c.timeline) << c.what;
    EXPECT_EQ(c.state.allowsContinue(S::search), c.search) << c.what;
    for (S always : {S::welcome, S::agents, S::ready})
      EXPECT_TRUE(c.state.allowsContinue(always)) << c.what;
  }
}

// Covers each branch of tryCaps: recording with and without held modifiers, another action being
// recorded, and each width class of key.
TEST(OnboardingSteps, TryOutKeyCaps) {
  using A = GlobalShortcut::Action;
  const KeyCap alt{QStringLiteral("Alt"), QString(), 96, false};
  const KeyCap shift{QStringLiteral("Shift"), QString(), 96, false};
  const KeyCap ctrl{QStringLiteral("Ctrl"), QString(), 96, false};
  const KeyCap space{std::nullopt, QStringLiteral("space"), 236, false};
  // Copies a cap with pressed set, for the cases that pass done as true.
  const auto pressed = [](KeyCap c) {
    c.pressed = true;
    return c;
  };
  // Replaces only the timeline shortcut on top of the defaults, so search keeps its default.
  const auto with = [](GlobalShortcut s) {
    ShortcutSet set = ShortcutSet::defaults();
    set.timeline = s;
    return set;
  };
  // In the recording cases, holding nothing shows the stored caps pressed because done is true,
  // while held Ctrl and Shift replace them unpressed despite done. Recording search leaves the
  // timeline caps as stored.
  const struct {
    const char* what;
    ShortcutSet set;
    std::optional<A> recording;
    M held;
    A action;
    bool done;
    std::vector<KeyCap> caps;
  } cases[] = {
      {"default timeline", ShortcutSet::defaults(), {}, {}, A::timeline, false, {alt, space}},
      {"default search", ShortcutSet::defaults(), {}, {}, A::search, false, {alt, shift, space}},
      {"tried", ShortcutSet::defaults(), {}, {}, A::timeline, true, {pressed(alt), pressed(space)}},
      {"recording, nothing held",
       ShortcutSet::defaults(),
       A::timeline,
       {},
       A::timeline,
       true,
       {pressed(alt), pressed(space)}},
      {"recording, Ctrl and Shift held",
       ShortcutSet::defaults(),
       A::timeline,
       M::control | M::shift,
       A::timeline,
       true,
       {ctrl, shift}},
      {"the other action held",
       ShortcutSet::defaults(),
       A::search,
       M::control,
       A::timeline,
       false,
       {alt, space}},
      {"F5",
       with({96, {}, QStringLiteral("F5")}),
       {},
       {},
       A::timeline,
       false,
       {{std::nullopt, QStringLiteral("f5"), 84, false}}},
      {"Return",
       with({36, M::option, QStringLiteral("Return")}),
       {},
       {},
       A::timeline,
       false,
       {alt, {std::nullopt, QStringLiteral("return"), 132, false}}},
      {"an arrow",
       with({123, M::option, QStringLiteral("\u2190")}),
       {},
       {},
       A::timeline,
       false,
       {alt, {QStringLiteral("\u2190"), QString(), 84, false}}},
      {"a letter",
       with({40, M::option, QStringLiteral("K")}),
       {},
       {},
       A::timeline,
       false,
       {alt, {QStringLiteral("K"), QString(), 84, false}}},
      {"an unnamed key",
       with({110, M::option, QStringLiteral("Key 110")}),
       {},
       {},
       A::timeline,
       false,
       {alt, {std::nullopt, QStringLiteral("key 110"), 132, false}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tryCaps(c.set, c.recording, c.held, c.action, c.done), c.caps) << c.what;
}

// Three agents go in and two rows come out: the excluded kind is dropped, the connected agent
// shows done, and the installed one a Connect action. A lone uninstalled agent keeps the note and
// has its final flag set to true.
TEST(OnboardingSteps, AgentRows) {
  using K = AgentClient::Kind;
  using T = AgentRow::Trailing;
  const std::vector<AgentClient> agents{{K::claudeCode, QStringLiteral("Claude Code"), true, true},
                                        {K::codex, QStringLiteral("Codex"), true, false},
                                        {K::cursor, QStringLiteral("Cursor"), true, false}};
  EXPECT_EQ(
      agentRows(agents),
      (std::vector<AgentRow>{
          {K::claudeCode, "Claude Code", "Found on this computer", T::done, "Connected", false},
          {K::codex, "Codex", "Found on this computer", T::action, "Connect", false},
      }));
  EXPECT_EQ(agentRows({{K::codex, QStringLiteral("Codex"), false, false}}),
            (std::vector<AgentRow>{
                {K::codex, "Codex", "Not on this computer", T::note, "Not installed", true}}));
  EXPECT_TRUE(agentRows({}).empty());
}

// Agents whose connection works or fails as told.
class FakeAgents : public tovi::model::AgentClientService {
 public:
  // Starts with one installed agent, one that is not installed and one of the kind never offered,
  // none of them connected.
  std::vector<AgentClient> list{
      {AgentClient::Kind::claudeCode, QStringLiteral("Claude Code"), true, false},
      {AgentClient::Kind::codex, QStringLiteral("Codex"), false, false},
      {AgentClient::Kind::cursor, QStringLiteral("Cursor"), true, false}};
  // When set, connect throws before marking anything connected, so a test can check the
  // controller's error text and then retry with the flag cleared.
  bool fail = false;
  // Returns the list as it stands, so an agent connected earlier reads as connected on the next
  // load.
  asio::awaitable<std::vector<AgentClient>> clients() override { co_return list; }
  asio::awaitable<void> connect(AgentClient::Kind kind) override {
    if (fail) throw std::runtime_error("The configuration file changed while Tovi read it.");
    for (auto& a : list) {
      if (a.id == kind) a.isConnected = true;
    }
    co_return;
  }
  // The remaining members do nothing and report the command line tool as not installed.
  asio::awaitable<void> disconnect(AgentClient::Kind) override { co_return; }
  QString manualConfiguration() const override { return {}; }
  QString commandLinePath() const override { return {}; }
  asio::awaitable<tovi::model::CommandLineToolState> commandLineState() override {
    co_return tovi::model::CommandLineToolState::notInstalled;
  }
  asio::awaitable<void> installCommandLine() override { co_return; }
  asio::awaitable<void> uninstallCommandLine() override { co_return; }
};

// Builds a controller over fakes: permissions come from granted_, shortcut registration follows
// registered_ and paused_, settings go to a file in a temporary directory, and every delayed
// callback is queued in pending_ for a test to run by hand.
class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    OnboardingController::Services s;
    // Reports granted_ as it is at each call, so the requests below change what later reads see.
    s.permissions = [this]() -> asio::awaitable<PermissionsState> { co_return granted_; };
    s.requestScreenRecording = [this]() -> asio::awaitable<bool> {
      granted_.screenRecording = true;
      co_return true;
    };
    // busPresent_ stays false in every test here, so this request always fails and accessibility
    // stays ungranted.
    s.requestAccessibility = [this]() -> asio::awaitable<bool> {
      granted_.accessibility = busPresent_;
      co_return busPresent_;
    };
    s.agents = agents_;
    s.startRecording = [this]() -> asio::awaitable<void> {
      ++recordingStarts_;
      co_return;
    };
    // A shortcut counts as registered only while registered_ is set and the hot keys are not
    // paused; the model's setPaused hook below drives paused_.
    s.isRegistered = [this](GlobalShortcut::Action) { return registered_ && !paused_; };
    shortcuts_.actions.setPaused = [this](bool paused) { paused_ = paused; };
    s.defaultsPath = defaults();
    // Delays never fire on their own: the callback is stored and a test calls it, which keeps
    // timed reveals independent of the clock.
    s.after = [this](std::chrono::milliseconds, std::function<void()> then) {
      pending_.push_back(std::move(then));
    };
    // Every service must be set before this, since s is moved into the controller; its coroutines
    // run on io_ only when settle polls.
    controller_ =
        std::make_unique<OnboardingController>(std::move(s), shortcuts_, io_.get_executor());
  }
  QString defaults() const { return dir_.filePath(QStringLiteral("Tovi.conf")); }
  bool stored(const char* key) const {
    return QSettings(defaults(), QSettings::IniFormat).value(QString::fromUtf8(key)).toBool();
  }
  // restart is needed because poll leaves the io_context stopped once it runs out of work, and a
  // stopped context runs nothing on the next poll. Qt events are then processed so the scene
  // catches up.
  void settle() {
    io_.restart();
    io_.poll();
    QCoreApplication::processEvents();
  }
  // Reads the text property of a named item in the window's scene; a missing item gives a marker
  // string, so a failed comparison shows something readable.
  QString text(const char* name) {
    auto* item =
        controller_->window()->rootObject()->findChild<QQuickItem*>(QString::fromUtf8(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
  }
  // Pumps events in 20 ms slices for about 800 ms of real time before grabbing the window, then
  // saves a PNG named after the step in the screenshot directory.
  void shot(const char* name) {
    settle();
    // Let the entrance play out.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    controller_->window()->grabWindow().save(
        dir + QStringLiteral("/first-run-%1.png").arg(QString::fromUtf8(name)));
  }

  QTemporaryDir dir_;
  asio::io_context io_;
  ShortcutsModel shortcuts_;
  std::shared_ptr<FakeAgents> agents_ = std::make_shared<FakeAgents>();
  PermissionsState granted_;
  bool busPresent_ = false;
  bool registered_ = true;
  bool paused_ = false;
  int recordingStarts_ = 0;
  std::vector<std::function<void()>> pending_;
  std::unique_ptr<OnboardingController> controller_;
};

// Follows one user from welcome to done, checking at each gate what the controller shows and what
// reaches the settings file.
TEST_F(FirstRun, WalksAFreshUserThroughEveryStep) {
  controller_->begin();
  // Showing the welcome, and a permission change, do not count as passing it.
  controller_->update({true, false, true});
  EXPECT_FALSE(stored("onboardingPassedWelcome"));
  EXPECT_EQ(controller_->step(), S::welcome);
  ASSERT_TRUE(controller_->isVisible());
  EXPECT_EQ(controller_->window()->size(), QSize(600, 560));
  EXPECT_EQ(controller_->window()->title(), "Welcome to Tovi");
  auto* copy =
      controller_->window()->rootObject()->findChild<QQuickItem*>(QStringLiteral("welcomeCopy"));
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->isVisible());
  shot("1-welcome-art");
  // Exactly one delay is queued; it reveals the welcome copy.
  ASSERT_EQ(pending_.size(), 1u);
  pending_.front()();  // 0.55 s later
  EXPECT_TRUE(copy->isVisible());
  shot("1-welcome");

  controller_->proceed();
  EXPECT_EQ(controller_->step(), S::permissions);
  EXPECT_TRUE(stored("onboardingPassedWelcome"));
  EXPECT_EQ(text("stepTitle"), "Let Tovi see your screen");
  EXPECT_EQ(text("progressTitle"), "Step 1 of 4");
  // Screen recording is missing and the third flag asks for accessibility, so the gate stays shut
  // until both requests have run.
  controller_->update({false, false, true});
  controller_->allowScreenRecording();
  settle();
  EXPECT_TRUE(controller_->screenRecordingGranted());
  // Screen recording alone does not open the gate while accessibility is still expected.
  controller_->proceed();
  EXPECT_EQ(controller_->step(), S::permissions) << "accessibility is still missing";
  // No accessibility bus: the row says so and the step may go on.
  controller_->allowAccessibility();
  settle();
  EXPECT_FALSE(controller_->accessibilityAvailable());
  EXPECT_TRUE(controller_->canContinue());
  shot("2-permissions");
  controller_->proceed();
  settle();
  // Leaving permissions starts recording once; the start is a coroutine, so it counts only after
  // settle.
  EXPECT_EQ(recordingStarts_, 1);

  EXPECT_EQ(controller_->step(), S::timeline);
  EXPECT_EQ(controller_->tryStatus(), "Waiting for you to press it");
  EXPECT_TRUE(controller_->showsSkip());
  controller_->proceed();
  EXPECT_EQ(controller_->step(), S::timeline) << "not opened yet";
  // The first flag is the timeline and the second is search; only the flag that matches the
  // current step is counted.
  controller_->noteShown(false, true);
  EXPECT_FALSE(controller_->state().hasOpenedTimeline)
      << "search does not count on the timeline step";
  controller_->noteShown(true, false);
  EXPECT_TRUE(controller_->state().hasOpenedTimeline);
  // Once the timeline has been opened, continue is allowed and the skip button goes away.
  EXPECT_FALSE(controller_->showsSkip());
  EXPECT_EQ(controller_->tryStatus(), "That is your timeline. It opens over any app.");
  shot("3-timeline");

  controller_->proceed();
  EXPECT_EQ(controller_->step(), S::search);
  EXPECT_EQ(text("stepDetail"),
            "Press Alt, Shift and Space, then type a word you saw a minute ago.");
  shot("4-search");
  controller_->skip();
  // settle runs the work queued by the step change, after which the agent list holds two rows.
  settle();
  EXPECT_EQ(controller_->step(), S::agents);
  ASSERT_EQ(controller_->agentRowList().size(), 2) << "Cursor is never offered";

  // The first connect fails with the fake's message, which the controller prefixes with the
  // agent's name; the retry must clear the error and turn the row to "Connected".
  agents_->fail = true;
  controller_->connectAgent(static_cast<int>(AgentClient::Kind::claudeCode));
  settle();
  EXPECT_EQ(controller_->agentError(),
            "Connecting Claude Code failed: The configuration file changed while Tovi read it.");
  agents_->fail = false;
  controller_->connectAgent(static_cast<int>(AgentClient::Kind::claudeCode));
  settle();
  EXPECT_EQ(controller_->agentError(), "");
  EXPECT_EQ(controller_->agentRowList().front().toMap().value("trailingText"), "Connected");
  shot("5-agents");

  controller_->proceed();
  EXPECT_EQ(controller_->step(), S::ready);
  EXPECT_EQ(text("progressTitle"), "All set");
  shot("6-ready");
  EXPECT_FALSE(stored("onboardingCompleted"));
  // Only this last proceed stores completion and hides the window; reaching ready does not.
  controller_->proceed();
  EXPECT_TRUE(stored("onboardingCompleted"));
  EXPECT_FALSE(controller_->isVisible());
  EXPECT_FALSE(controller_->awaitingContinue());
}

// A stored passed-welcome flag makes begin start at permissions instead of welcome.
TEST_F(FirstRun, ALaterLaunchStartsAtPermissionsAndAFailedAgentHasAName) {
  QSettings(defaults(), QSettings::IniFormat)
      .setValue(QStringLiteral("onboardingPassedWelcome"), true);
  controller_->begin();
  EXPECT_EQ(controller_->step(), S::permissions);
  // An agent missing from the loaded list is "the agent".
  agents_->fail = true;
  controller_->connectAgent(static_cast<int>(AgentClient::Kind::codex));
  settle();
  EXPECT_EQ(controller_->agentError(),
            "Connecting the agent failed: The configuration file changed while Tovi read it.");
  // A visible welcome page stays on welcome when a permission goes missing; a later step moves.
  controller_->window()->hide();
  controller_->showPermissions();
  EXPECT_EQ(controller_->step(), S::permissions);
}

TEST_F(FirstRun, TheTryOutRecordsAnotherShortcutWhenTheDefaultIsHeldElsewhere) {
  registered_ = false;
  // All permissions are granted up front, so two proceeds reach the timeline step.
  controller_->update({true, true, true});
  controller_->begin();
  controller_->proceed();
  controller_->proceed();
  settle();
  ASSERT_EQ(controller_->step(), S::timeline);
  // With registration refused, the try-out reports the shortcut as taken and asks for a different
  // one.
  EXPECT_EQ(controller_->tryState(), "unregistered");
  EXPECT_EQ(controller_->tryStatus(),
            "Another app already uses this shortcut. Change it to try it here.");
  shot("3-timeline-taken");
  // Recording offers Cancel and dims the try-out area.
  controller_->toggleTryRecording();
  EXPECT_EQ(controller_->tryButton(), "Cancel");
  EXPECT_TRUE(controller_->tryDimmed());
  // Ctrl+K alone is turned down, and the status names the rule it breaks.
  shortcuts_.record({40, M::control, QStringLiteral("K")});
  EXPECT_EQ(controller_->tryStatus(), "Apps use this for their own commands. Add Alt or Ctrl.");
  // Holding modifiers replaces the status and shows one cap per held modifier, two here.
  shortcuts_.hold(M::control | M::option);
  EXPECT_EQ(controller_->tryStatus(), "Press the keys you want to use");
  EXPECT_EQ(controller_->tryCapList().size(), 2);
  // Registration succeeds from here, so recording Ctrl+Alt+K leads to the waiting state and to a
  // new detail text.
  registered_ = true;
  shortcuts_.record({40, M::control | M::option, QStringLiteral("K")});
  EXPECT_EQ(controller_->tryState(), "waiting");
  // The screen reads it once the hot keys are live again, not while they were still paused.
  settle();
  EXPECT_EQ(text("tryStatus"), "Waiting for you to press it");
  EXPECT_EQ(controller_->detailText(),
            "Press Ctrl, Alt and K together. Your timeline opens over everything. Press Escape to "
            "come back here.");
  shot("3-timeline-changed");
  // Leaving the step while recording ends the recording.
  controller_->toggleTryRecording();
  // Skipping while recording must leave the shortcuts model no longer recording.
  controller_->skip();
  EXPECT_FALSE(shortcuts_.recording());
}

}  // namespace
}  // namespace tovi::ui

// Forces the offscreen platform and the software Quick backend before the application is created,
// so windows render and can be grabbed without a display; fonts are registered before any test
// builds a view.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
