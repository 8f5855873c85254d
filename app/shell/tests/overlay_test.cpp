// The overlay's sizes and its stack of surfaces, driven without a real display.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <cstdlib>

#include <asio/io_context.hpp>

#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/shell/overlay_controller.h"
#include "tovi/shell/timeline_surfaces.h"
#include "tovi/ui/search_view/search_screen.h"
#include "tovi/ui/timeline_view/timeline_screen.h"

namespace {

using namespace tovi::shell;

// Timeline and moment take 80% by 90% of the visible area (1440×900 gives 1152×810); search takes
// 65% (936×585) but is capped, so 2560×1400 gives 1080×720 rather than 1664×910.
TEST(OverlayLayout, SurfaceSizes) {
  struct Case {
    OverlaySurface surface;
    QRectF visible;
    QSizeF size;
  };
  const Case cases[] = {
      {TimelineSurface{}, {0, 0, 1440, 900}, {1152, 810}},
      {MomentSurface{}, {0, 0, 1440, 900}, {1152, 810}},
      {SearchSurface{}, {0, 0, 1440, 900}, {936, 585}},
      {SearchSurface{}, {0, 0, 2560, 1400}, {1080, 720}},
  };
  for (const auto& c : cases) EXPECT_EQ(contentSize(c.surface, c.visible), c.size);
  // contentRect centres the size in the visible rectangle, offset included: x = 100 + (1440 − 936)
  // / 2 = 352, y = 50 + (900 − 585) / 2 = 207.5.
  EXPECT_EQ(contentRect(SearchSurface{}, {100, 50, 1440, 900}), QRectF(352, 207.5, 936, 585));
}

// The screens each surface asks for are recorded; their views are plain items.
class RecordingSurfaces : public OverlaySurfaces {
 public:
  // Records the surface's variant index and the callbacks it was handed, and returns a bare item
  // in place of a real screen.
  QQuickItem* create(const OverlaySurface& surface, Callbacks callbacks, QQuickItem*) override {
    last = callbacks;
    created.push_back(surface.index());
    return new QQuickItem();
  }
  // Flips and returns the search state, standing in for the timeline's own search panel.
  bool toggleTimelineSearch(QQuickItem*) override { return searchOpen = !searchOpen; }
  void prepare(QQuickItem*) override { ++prepared; }
  Callbacks last;
  std::vector<std::size_t> created;
  bool searchOpen = false;
  int prepared = 0;
};

class Overlay : public ::testing::Test {
 protected:
  // One QGuiApplication is made for the suite on the offscreen platform with the software Quick
  // backend, so views can be built with no display; it is not deleted here.
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    // Static because QGuiApplication requires argc and argv to stay valid for its whole life.
    static int argc = 1;
    static char name[] = "overlay_test";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
    tovi::model::testing::failOnQmlWarnings();
  }
  // Each test gets a fresh controller that owns the recording surfaces; surfaces_ is a raw
  // pointer, valid only while controller_ lives. Reduced motion makes shows and closes take effect
  // at once.
  void SetUp() override {
    auto surfaces = std::make_unique<RecordingSurfaces>();
    surfaces_ = surfaces.get();
    controller_ = std::make_unique<OverlayController>(std::move(surfaces));
    controller_->setReduceMotion(true);
    controller_->onShow = [this](const OverlaySurface& s) { shown_.push_back(s.index()); };
    controller_->onDismiss = [this] { ++dismissed_; };
  }
  // The stack as variant indexes, compared with kTimeline, kMoment and kSearch.
  std::vector<std::size_t> kinds() const {
    std::vector<std::size_t> out;
    for (const auto& s : controller_->stack()) out.push_back(s.index());
    return out;
  }

  static inline QGuiApplication* app_ = nullptr;
  RecordingSurfaces* surfaces_ = nullptr;
  std::unique_ptr<OverlayController> controller_;
  std::vector<std::size_t> shown_;
  int dismissed_ = 0;
};

// Indexes of the OverlaySurface alternatives, in the order the variant declares them.
constexpr std::size_t kTimeline = 0, kMoment = 1, kSearch = 2;

TEST_F(Overlay, TogglesOpenAndClose) {
  controller_->toggleTimeline();
  EXPECT_TRUE(controller_->isVisible());
  EXPECT_EQ(kinds(), std::vector<std::size_t>{kTimeline});
  // Toggling the shown surface again closes the overlay, empties the stack and reports exactly one
  // dismissal.
  controller_->toggleTimeline();
  EXPECT_FALSE(controller_->isVisible());
  EXPECT_TRUE(controller_->stack().empty());
  EXPECT_EQ(dismissed_, 1);

  // Search over a timeline opens the timeline's own panel; the stack stays.
  controller_->toggleTimeline();
  controller_->toggleSearch();
  EXPECT_EQ(kinds(), std::vector<std::size_t>{kTimeline});
  EXPECT_TRUE(controller_->timelineSearchPresented());
  // onShow still hears of a search surface, though the stack holds only the timeline.
  EXPECT_EQ(shown_.back(), kSearch);
  controller_->toggleSearch();
  EXPECT_FALSE(controller_->timelineSearchPresented());
  EXPECT_TRUE(controller_->isVisible());

  // The timeline key over a moment replaces the stack.
  controller_->showMoment({}, {"word"});
  EXPECT_EQ(kinds(), (std::vector<std::size_t>{kTimeline, kMoment}));
  controller_->toggleTimeline();
  EXPECT_EQ(kinds(), std::vector<std::size_t>{kTimeline});
  controller_->show(SearchSurface{});
  // Toggling search while a search surface is on top closes the whole overlay.
  controller_->toggleSearch();
  EXPECT_FALSE(controller_->isVisible());
}

TEST_F(Overlay, NavigationKeepsViewsBelowTheTop) {
  controller_->show(SearchSurface{});
  QQuickItem* searchView = controller_->topView();
  // (a copy: the callback builds a new entry, which replaces the recorded callbacks)
  auto fromSearch = surfaces_->last;
  // Opening a result from search pushes a moment above the search surface.
  fromSearch.openSearchResult({}, {"cafe"});
  EXPECT_EQ(kinds(), (std::vector<std::size_t>{kSearch, kMoment}));
  // A second moment replaces the first on top.
  controller_->showMoment({}, {});
  EXPECT_EQ(kinds(), (std::vector<std::size_t>{kSearch, kMoment}));
  controller_->back();
  EXPECT_EQ(kinds(), std::vector<std::size_t>{kSearch});
  // The search view under the popped moment is the same item, kept rather than rebuilt.
  EXPECT_EQ(controller_->topView(), searchView);
  // Going back from the last surface closes the overlay.
  controller_->back();
  EXPECT_FALSE(controller_->isVisible());

  // A moment's "open timeline" leaves a stack of one timeline.
  controller_->show(SearchSurface{});
  controller_->showMoment({}, {});
  auto fromMoment = surfaces_->last;
  fromMoment.openTimeline(QDateTime::currentDateTime());
  EXPECT_EQ(kinds(), std::vector<std::size_t>{kTimeline});
}

TEST_F(Overlay, PreparingBuildsATimelineAndASearchOnceAndLeavesNothingBehind) {
  // The overlay window's root holds an item named host, under which the surface views are placed.
  QQuickItem* host = controller_->window()->rootObject()->findChild<QQuickItem*>("host");
  ASSERT_NE(host, nullptr);
  controller_->prepare();
  // A second prepare does nothing: one prepare on the surfaces, one timeline and one search built.
  controller_->prepare();
  EXPECT_EQ(surfaces_->prepared, 1);
  EXPECT_EQ(surfaces_->created, (std::vector<std::size_t>{kTimeline, kSearch}));
  // The prepared views go away as deferred deletes, so those are flushed before the host is
  // checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(host->childItems().isEmpty());
  EXPECT_FALSE(controller_->isVisible());
  EXPECT_TRUE(controller_->stack().empty());
  // Preparing isn't showing, so onShow was never called.
  EXPECT_TRUE(shown_.empty());
  // The first hot key then opens as usual.
  controller_->toggleTimeline();
  EXPECT_EQ(kinds(), std::vector<std::size_t>{kTimeline});
  EXPECT_EQ(host->childItems().size(), 1);
}

TEST_F(Overlay, APresentationDuringAFadeOutWinsOverTheFadesCompletion) {
  // Motion on, so closes fade and the waits below matter.
  controller_->setReduceMotion(false);
  int released = 0;
  controller_->onReleaseImages = [&] { ++released; };
  controller_->toggleTimeline();
  // Lets the opening animation finish before closing.
  QTest::qWait(250);
  controller_->close(true, true);
  EXPECT_TRUE(controller_->isFadingOut());
  // A second animated close while fading does nothing; a presentation reverses the fade.
  controller_->close(true, true);
  controller_->toggleSearch();
  EXPECT_FALSE(controller_->isFadingOut());
  // Longer than the fade would take; had its completion still run, the overlay would be hidden and
  // images released by now.
  QTest::qWait(400);
  EXPECT_TRUE(controller_->isVisible());
  EXPECT_EQ(kinds(), std::vector<std::size_t>{kSearch});
  EXPECT_EQ(released, 0);
  // An immediate close (quitting) during a fade orders the panel out at once.
  controller_->close(false, true);
  controller_->close(false, false);
  EXPECT_FALSE(controller_->isVisible());
  QTest::qWait(300);
  // Images are released after a delay following the immediate close, and only once for both
  // closes.
  EXPECT_EQ(released, 1);
}

// The real screens: a moment opened from the timeline shows the moment screen, and its "Back"
// returns to the timeline.
class OverlayScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The Overlay suite's application may already exist in this process; it is reused then, app_
    // stays null and TearDownTestSuite deletes nothing.
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    static int argc = 1;
    static char name[] = "overlay_test";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
    tovi::model::testing::failOnQmlWarnings();
  }
  // An application of its own goes before the process ends, and with it the font caches that
  // the screens' text built.
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static inline QGuiApplication* app_ = nullptr;
};

TEST_F(OverlayScreens, AMomentOpensTheMomentScreen) {
  asio::io_context io;
  tovi::runtime::ManualClock clock;
  auto memory = std::make_shared<tovi::model::testing::FakeMemoryService>();
  OverlayController overlay(
      screenSurfaces(memory, io.get_executor(), clock, std::make_shared<SystemDesktopActions>()));
  overlay.setReduceMotion(true);
  overlay.show(TimelineSurface{QDateTime::currentDateTime()});
  tovi::model::Moment moment;
  moment.id = 9;
  moment.capturedAt = QDateTime::currentDateTime();
  moment.app = tovi::model::AppRef("firefox-esr", "Firefox ESR");
  overlay.showMoment(moment, {"word"});
  ASSERT_NE(overlay.topView(), nullptr);
  EXPECT_EQ(overlay.topView()->objectName(), "momentScreen");
  // The screen's calls to memory run on io, so it is polled before they are counted; the moment
  // screen asks once, for moment 9.
  io.restart();
  io.poll();
  ASSERT_EQ(memory->momentCalls.count(), 1u);
  EXPECT_EQ(std::get<0>(memory->momentCalls.arguments(0)), 9);
  // Invoking the back button's clicked signal pops the moment and leaves only the timeline.
  QMetaObject::invokeMethod(overlay.topView()->findChild<QObject*>("backButton"), "clicked");
  ASSERT_EQ(overlay.stack().size(), 1u);
  EXPECT_TRUE(isTimeline(overlay.stack().front()));
  overlay.close(false, false);
  // The calls still waiting on the fake are failed and io polled again, so no coroutine is left
  // suspended on it when the test ends.
  memory->momentCalls.fail(0, std::runtime_error("closed"));
  for (std::size_t i = 0; i < memory->timelineTrackCalls.count(); ++i)
    memory->timelineTrackCalls.fail(i, std::runtime_error("closed"));
  io.restart();
  io.poll();
}

TEST_F(OverlayScreens, ThePreparedOverlayOpensTheTimelineScreen) {
  asio::io_context io;
  tovi::runtime::ManualClock clock;
  auto memory = std::make_shared<tovi::model::testing::FakeMemoryService>();
  OverlayController overlay(
      screenSurfaces(memory, io.get_executor(), clock, std::make_shared<SystemDesktopActions>()));
  overlay.setReduceMotion(true);
  overlay.prepare();
  // Flushes the deferred deletes of the views prepare built, so the host can be checked empty.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(overlay.isVisible());
  QQuickItem* host = overlay.window()->rootObject()->findChild<QQuickItem*>("host");
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->childItems().isEmpty());
  overlay.show(TimelineSurface{QDateTime::currentDateTime()});
  ASSERT_NE(overlay.topView(), nullptr);
  EXPECT_EQ(overlay.topView()->objectName(), "timelineScreen");
  EXPECT_EQ(host->childItems().size(), 1);
  overlay.close(false, false);
  io.restart();
  io.poll();
  // Only still-pending calls are failed, since the poll may have completed some of them.
  for (std::size_t i = 0; i < memory->timelineTrackCalls.count(); ++i)
    if (memory->timelineTrackCalls.isPending(i))
      memory->timelineTrackCalls.fail(i, std::runtime_error("closed"));
  io.restart();
  io.poll();
}

TEST_F(OverlayScreens, TheTimelinesSearchPanelHostsTheSearchScreen) {
  asio::io_context io;
  tovi::runtime::ManualClock clock;
  auto memory = std::make_shared<tovi::model::testing::FakeMemoryService>();
  OverlayController overlay(
      screenSurfaces(memory, io.get_executor(), clock, std::make_shared<SystemDesktopActions>()));
  overlay.setReduceMotion(true);
  overlay.show(TimelineSurface{QDateTime::currentDateTime()});
  ASSERT_NE(overlay.topView(), nullptr);
  auto* timeline = overlay.topView()->findChild<tovi::ui::TimelineScreen*>(
      QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(timeline, nullptr);

  // Opened twice (the second after a close): each opening shows a search screen with its model.
  for (int opening = 0; opening < 2; ++opening) {
    timeline->search()->open();
    QObject* screenModel = nullptr;
    // The search screen appears after the panel opens, so it is polled for by name for up to about
    // a second until it carries a model.
    for (int i = 0; i < 100 && !screenModel; ++i) {
      QTest::qWait(10);
      for (QQuickItem* item : overlay.topView()->findChildren<QQuickItem*>("searchScreen")) {
        const QVariant model = item->property("model");
        if (model.isValid() && model.value<QObject*>()) screenModel = model.value<QObject*>();
      }
    }
    ASSERT_NE(screenModel, nullptr) << "opening " << opening;
    EXPECT_NE(qobject_cast<tovi::ui::SearchScreen*>(screenModel), nullptr);
    // Closed and waited on, so the second round opens a panel that was closed.
    timeline->search()->close();
    QTest::qWait(50);
  }
  overlay.close(false, false);
  io.restart();
  io.poll();
}

}  // namespace
