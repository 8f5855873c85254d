// The timeline screen on an offscreen window over the fake memory: texts, keys, drags on the
// strip, the empty state, and a screenshot of each state.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "tovi/model/testing/animation_clock.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/model/testing/pictures.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/timeline_view/timeline_items.h"
#include "tovi/ui/timeline_view/timeline_screen.h"

namespace tovi::ui {
namespace {

using model::DateRange;
using model::TimelineTrack;
using model::TrackFrame;
using model::TrackSegment;

class Desktop final : public DesktopActions {
 public:
  void copyText(const QString&) override {}
  void copyImage(const model::MemoryImage& image) override { copied.push_back(image); }
  void openUrl(const QUrl& url) override { opened.push_back(url); }
  void launchApplication(const QString& id) override { launched.push_back(id); }
  std::vector<model::MemoryImage> copied;
  std::vector<QUrl> opened;
  std::vector<QString> launched;
};

QQuickItem* findIn(QQuickItem* root, const char* name) {
  if (root->objectName() == QLatin1String(name)) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findIn(child, name)) return found;
  return nullptr;
}

QDateTime base() { return QDateTime(QDate(2025, 3, 12), QTime(9, 0), QTimeZone::systemTimeZone()); }

// `count` frames 2 s apart in two applications, the second after a pause of an hour.
TimelineTrack track(int count) {
  std::vector<TrackFrame> frames;
  std::vector<TrackSegment> segments(2);
  const int half = count / 2;
  for (int i = 0; i < count; ++i) {
    const bool second = i >= half;
    const QDateTime at = base().addSecs(2 * i + (second ? 3600 : 0));
    frames.push_back({1000 + i, at, 0.05 * (i % 20), second ? 1 : 0});
  }
  segments[0] = {0,
                 model::AppRef("org.gnome.TextEditor", "Text Editor"),
                 std::nullopt,
                 QStringLiteral("notes.txt - Text Editor"),
                 {0, half - 1},
                 {frames.front().capturedAt, frames[static_cast<std::size_t>(half - 1)].capturedAt},
                 false};
  segments[1] = {1,
                 model::AppRef("firefox", "Firefox"),
                 QStringLiteral("example.org"),
                 QStringLiteral("Example"),
                 {half, count - 1},
                 {frames[static_cast<std::size_t>(half)].capturedAt, frames.back().capturedAt},
                 true};
  return TimelineTrack(DateRange(base().addDays(-1), base().addSecs(2 * 3600)), std::move(frames),
                       std::move(segments));
}

class TimelineScreenTest : public ::testing::Test {
 protected:
  asio::io_context io;
  runtime::ManualClock clock;
  // The screen's QML animations (its entrances) on the same clock as its timers.
  model::testing::ClockAnimationDriver animations{clock};
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();
  int closes = 0;
  std::vector<model::Moment> opened;
  std::unique_ptr<QQuickView> view;
  TimelineScreen* screen = nullptr;
  QQuickItem* item = nullptr;

  void SetUp() override {
    view = std::make_unique<QQuickView>();
    view->resize(1280, 800);
    view->setColor(Qt::black);
    auto* host = new QQuickItem();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setContent(QUrl(), nullptr, host);
    view->resize(1280, 800);
    host->setSize(QSizeF(1280, 800));
    TimelineScreen::Callbacks callbacks;
    callbacks.close = [this] { ++closes; };
    callbacks.openMoment = [this](const model::Moment& m) { opened.push_back(m); };
    screen = new TimelineScreen(memory, base().addSecs(3 * 3600), io.get_executor(), clock, desktop,
                                callbacks);
    item = screen->createItem(view->engine(), host);
    ASSERT_NE(item, nullptr);
    item->setParentItem(host);
    item->setSize(QSizeF(1280, 800));
    view->show();
    poll();
  }
  void TearDown() override {
    // The screen's item has no owner but its surface host (the overlay deletes it).
    delete item;
    view.reset();
    poll();
  }

  void poll() {
    for (int i = 0; i < 3; ++i) {
      io.restart();
      io.poll();
      QCoreApplication::processEvents();
    }
  }
  void answerTrack(const TimelineTrack& t) {
    ASSERT_GE(memory->timelineTrackCalls.count(), 1u);
    memory->timelineTrackCalls.resolve(memory->timelineTrackCalls.count() - 1, t);
    poll();
  }
  // Lets the picture debounce run and answers every picture request still open.
  void answerPictures(QRgb colour) {
    poll();
    clock.advance(std::chrono::milliseconds(200));
    poll();
    for (std::size_t i = 0; i < memory->imageCalls.count(); ++i)
      if (memory->imageCalls.isPending(i))
        memory->imageCalls.resolve(i, model::testing::plainPicture(320, 200, colour));
    poll();
  }
  QQuickItem* find(const char* name) const { return item->findChild<QQuickItem*>(name); }
  // Runs the animations a frame at a time.
  void animate(std::chrono::milliseconds frame) {
    clock.advance(frame);
    poll();
  }
  // Lets the entrances come to rest.
  void settle() {
    for (int i = 0; i < 300 && !item->property("atRest").toBool(); ++i)
      animate(std::chrono::milliseconds(17));
    EXPECT_TRUE(item->property("atRest").toBool());
  }
  void shoot(const QString& name) {
    settle();
    const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    view->grabWindow().save(dir + QLatin1Char('/') + name);
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(view.get(), k, mods);
    poll();
  }
};

TEST_F(TimelineScreenTest, ShowsTheSelectedFrameAndFollowsTheKeys) {
  answerTrack(track(400));
  answerPictures(qRgb(40, 90, 160));
  const auto last = screen->frameCount() - 1;
  EXPECT_EQ(screen->selectedIndex(), last);
  EXPECT_EQ(screen->sourceTitle(), QStringLiteral("Example"));
  EXPECT_EQ(screen->sourceSubtitle(), QStringLiteral("example.org"));
  EXPECT_FALSE(screen->isEmpty());
  EXPECT_TRUE(screen->canCopy());
  ASSERT_NE(find("timelineDock"), nullptr);
  EXPECT_TRUE(find("timelineDock")->isVisible());
  shoot(QStringLiteral("timeline-data.png"));

  for (int i = 0; i < 3; ++i) key(Qt::Key_Left);
  EXPECT_EQ(screen->selectedIndex(), last - 3);
  key(Qt::Key_Left, Qt::AltModifier);  // the run before: the text editor's
  EXPECT_EQ(screen->sourceTitle(), QStringLiteral("notes.txt"));
  EXPECT_EQ(screen->sourceSubtitle(), QStringLiteral("Text Editor"));

  // The picture shown is still the frame before's: copy gives nothing rather than a wrong one.
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(desktop->copied.empty());
  answerPictures(qRgb(200, 60, 60));
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_FALSE(desktop->copied.empty());
  ASSERT_EQ(desktop->copied.size(), 1u);
  EXPECT_EQ(reinterpret_cast<const QRgb*>(desktop->copied[0].pixels.constData())[0],
            qRgb(200, 60, 60));

  key(Qt::Key_Return);
  ASSERT_EQ(opened.size(), 1u);
  key(Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
}

TEST_F(TimelineScreenTest, DraggingTheStripMovesMonotonicallyAndSnaps) {
  answerTrack(track(400));
  answerPictures(qRgb(40, 90, 160));
  auto* strip = qobject_cast<TimelineStrip*>(find("timelineStrip"));
  ASSERT_NE(strip, nullptr);
  const QPointF centre = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2));
  const QPoint start = centre.toPoint();
  QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, start);
  qint64 previous = screen->selectedIndex();
  for (int dx = 10; dx <= 200; dx += 10) {
    QMouseEvent move(QEvent::MouseMove, QPointF(start.x() + dx, start.y()),
                     QPointF(start.x() + dx, start.y()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    poll();
    // Dragging right shows older frames: the selection never moves forward.
    EXPECT_LE(screen->selectedIndex(), previous) << dx;
    previous = screen->selectedIndex();
  }
  QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(start.x() + 200, start.y()));
  poll();
  EXPECT_LT(screen->selectedIndex(), screen->frameCount() - 1);
  EXPECT_FALSE(strip->dragging());
  // Snapped: the playhead stands over the selected frame's centre.
  const auto& centres = screen->layout().frameCenters();
  EXPECT_DOUBLE_EQ(strip->contentX() + strip->width() / 2,
                   centres[static_cast<std::size_t>(screen->selectedIndex())]);
}

// The keys take the selection back to the first loaded frames: the strip follows, and the
// leftmost visible frame it reports starts paging into older history, as a drag would.
TEST_F(TimelineScreenTest, KeysNearTheOldestFramePageIntoOlderHistory) {
  answerTrack(track(400));
  answerPictures(qRgb(40, 90, 160));
  for (int i = 0; i < 45 && screen->selectedIndex() > 0; ++i) key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(screen->selectedIndex(), 0);
  ASSERT_GE(memory->timelineTrackCalls.count(), 2u) << "no older history asked for";
  const auto range =
      std::get<0>(memory->timelineTrackCalls.arguments(memory->timelineTrackCalls.count() - 1));
  EXPECT_LT(range.lower, base().addDays(-1));  // older than what is loaded
}

// Older history joined in front while the strip is dragged: the frames under the pointer stay
// under it (the drag's origin moves by the joined width) instead of the strip jumping.
TEST_F(TimelineScreenTest, OlderHistoryJoinedDuringADragKeepsTheStripInPlace) {
  answerTrack(track(150));
  answerPictures(qRgb(40, 90, 160));
  auto* strip = qobject_cast<TimelineStrip*>(find("timelineStrip"));
  ASSERT_NE(strip, nullptr);
  const QPoint start =
      strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2)).toPoint();
  QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, start);
  auto moveTo = [&](int dx) {
    QMouseEvent move(QEvent::MouseMove, QPointF(start.x() + dx, start.y()),
                     QPointF(start.x() + dx, start.y()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    poll();
  };
  moveTo(60);
  ASSERT_GE(memory->timelineTrackCalls.count(), 2u) << "paging into older history did not start";
  const auto underPlayhead = [&] {
    const auto index = screen->layout().index(strip->contentX() + strip->width() / 2);
    return screen->model().track()->frames()[static_cast<std::size_t>(index)].id;
  };
  const auto before = underPlayhead();
  const double widthBefore = screen->layout().contentWidth();

  std::vector<TrackFrame> frames;
  const QDateTime lower = base().addDays(-1);
  for (int i = 0; i < 100; ++i) frames.push_back({1 + i, lower.addSecs(-2 * (100 - i)), 0.3, 0});
  std::vector<TrackSegment> segments{{0,
                                      model::AppRef("org.gnome.Terminal", "Terminal"),
                                      std::nullopt,
                                      QStringLiteral("shell"),
                                      {0, 99},
                                      {frames.front().capturedAt, frames.back().capturedAt},
                                      false}};
  const auto request =
      std::get<0>(memory->timelineTrackCalls.arguments(memory->timelineTrackCalls.count() - 1));
  memory->timelineTrackCalls.resolve(
      memory->timelineTrackCalls.count() - 1,
      TimelineTrack(request, std::move(frames), std::move(segments)));
  poll();
  ASSERT_GT(screen->layout().contentWidth(), widthBefore) << "the older history was not joined";
  EXPECT_EQ(underPlayhead(), before);
  moveTo(70);
  EXPECT_LE(std::abs(underPlayhead() - before), 3);
  QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(start.x() + 70, start.y()));
  poll();
}

// The date control: a click opens the popover; "Yesterday" and a day picked in the calendar
// each jump and close it; Escape closes it without a jump and leaves the timeline open.
TEST_F(TimelineScreenTest, TheDatePopoverJumpsAndClosesOnEveryChoice) {
  answerTrack(track(400));
  answerPictures(qRgb(40, 90, 160));
  auto clickOn = [&](QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->isVisible());
    QTest::mouseClick(
        view.get(), Qt::LeftButton, Qt::NoModifier,
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    poll();
  };
  auto* popover = item->findChild<QObject*>("datePopover");
  ASSERT_NE(popover, nullptr);
  // The popover's content lies in the window's overlay, outside the screen's item tree.
  auto inPopover = [&](const char* name) { return findIn(view->contentItem(), name); };

  clickOn(find("dateControl"));
  EXPECT_TRUE(screen->isChoosingDate());
  EXPECT_TRUE(popover->property("visible").toBool());
  // The picker opens on the selected frame's moment (10:13 on the 12th).
  EXPECT_EQ(findIn(inPopover("datePicker"), "hours")->property("currentIndex").toInt(), 10);
  EXPECT_EQ(findIn(inPopover("datePicker"), "minutes")->property("currentIndex").toInt(), 13);
  shoot(QStringLiteral("timeline-date-popover.png"));
  clickOn(inPopover("dateYesterday"));
  EXPECT_FALSE(screen->isChoosingDate());
  EXPECT_FALSE(popover->property("visible").toBool());
  // The day before the opening moment (12:00 on the 12th) lies in the loaded track, whose first
  // frame is the nearest.
  EXPECT_EQ(screen->selectedIndex(), 0);
  // The keys are the timeline's again.
  key(Qt::Key_Right);
  EXPECT_EQ(screen->selectedIndex(), 1);

  clickOn(find("dateControl"));
  ASSERT_TRUE(screen->isChoosingDate());
  const auto loads = memory->timelineTrackCalls.count();
  auto* picker = inPopover("datePicker");
  ASSERT_NE(picker, nullptr);
  const QTime timeBefore = screen->selectedDate().time();
  clickOn(findIn(picker, "day_9"));  // Wednesday 5 March, before the track
  EXPECT_FALSE(screen->isChoosingDate());
  ASSERT_EQ(memory->timelineTrackCalls.count(), loads + 1);
  const auto range = std::get<0>(memory->timelineTrackCalls.arguments(loads));
  // The window loaded ends at the picked moment: that day, at the selected frame's time.
  const QDateTime picked(QDate(2025, 3, 5), timeBefore, QTimeZone::systemTimeZone());
  EXPECT_LE(range.lower, picked);
  EXPECT_LE(picked, range.upper);
  EXPECT_LT(picked.msecsTo(range.upper), 1000);

  clickOn(find("dateControl"));
  ASSERT_TRUE(screen->isChoosingDate());
  EXPECT_TRUE(popover->property("visible").toBool());
  key(Qt::Key_Escape);  // closes the popover, not the timeline
  EXPECT_FALSE(screen->isChoosingDate());
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(memory->timelineTrackCalls.count(), loads + 1);
  key(Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
}

// The entrance: the dock rises from 12 points below as it fades in and comes to rest in place;
// under reduced motion it only fades, in a fraction of the time.
TEST_F(TimelineScreenTest, TheDockArrivesOnTheSpringAndOnlyFadesUnderReducedMotion) {
  answerTrack(track(400));
  answerPictures(qRgb(40, 90, 160));
  settle();
  QQuickItem* dock = find("timelineDock");
  QObject* entrance = item->findChild<QObject*>("entrance");
  ASSERT_NE(entrance, nullptr);
  const double restY = dock->mapToScene(QPointF(0, 0)).y();
  EXPECT_DOUBLE_EQ(dock->opacity(), 1.0);

  struct Run {
    bool reduced;
    double maxDrop;     // the most the dock may stand below its place while arriving
    int settlesWithin;  // milliseconds
  };
  for (const Run run : {Run{false, 12.0, 2000}, Run{true, 0.0, 1000}}) {
    SCOPED_TRACE(run.reduced);
    screen->setReducesMotion(run.reduced);
    QMetaObject::invokeMethod(entrance, "play");
    QCoreApplication::processEvents();
    EXPECT_LT(dock->opacity(), 0.5);
    double lowest = 0, lastOpacity = 0;
    int elapsed = 0;
    while (!item->property("atRest").toBool() && elapsed < 3000) {
      const double drop = dock->mapToScene(QPointF(0, 0)).y() - restY;
      EXPECT_GE(drop, -1e-6);  // never above its place: no overshoot
      lowest = std::max(lowest, drop);
      EXPECT_GE(dock->opacity() + 1e-9, lastOpacity);
      lastOpacity = dock->opacity();
      animate(std::chrono::milliseconds(5));
      elapsed += 5;
    }
    EXPECT_LE(elapsed, run.settlesWithin);
    EXPECT_LE(lowest, run.maxDrop + 1e-6);
    if (!run.reduced) {
      EXPECT_GT(lowest, 1.0) << "the dock did not slide";
    }
    EXPECT_DOUBLE_EQ(dock->mapToScene(QPointF(0, 0)).y(), restY);
    EXPECT_DOUBLE_EQ(dock->opacity(), 1.0);
  }
}

TEST_F(TimelineScreenTest, EmptyHistoryShowsTheEmptyState) {
  answerTrack(TimelineTrack(DateRange(base().addDays(-1), base()), {}, {}));
  EXPECT_TRUE(screen->isEmpty());
  EXPECT_FALSE(find("timelineDock")->isVisible());
  EXPECT_FALSE(find("searchCapsule")->isVisible());
  shoot(QStringLiteral("timeline-empty.png"));
  key(Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
}

TEST(TimelineScreenGeometry, CapsuleTrackAndCover) {
  EXPECT_EQ(TimelineScreen::capsuleWidth(1000), 450);
  EXPECT_EQ(TimelineScreen::capsuleWidth(1400), 560);
  EXPECT_EQ(TimelineScreen::trackWidth(1000), 720);
  EXPECT_EQ(TimelineScreen::trackWidth(280), 0);
  // A wide picture on a square covers it by cutting its sides.
  EXPECT_EQ(TimelinePicture::coverSource({200, 100}, {50, 50}), QRectF(50, 0, 100, 100));
  EXPECT_EQ(TimelinePicture::coverSource({100, 200}, {100, 100}), QRectF(0, 50, 100, 100));
}

}  // namespace
}  // namespace tovi::ui

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
