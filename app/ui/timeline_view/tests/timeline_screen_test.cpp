// The timeline screen on an offscreen window over the fake memory: texts, keys, drags on the
// strip, the empty state, and a screenshot of each state.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPointingDevice>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <functional>

#include "tovi/model/testing/animation_clock.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/model/testing/pictures.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/ui/icons/app_icons.h"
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

// The screen's host: the key presses the screen passed on reach it.
class KeyCatcher : public QQuickItem {
 public:
  std::vector<int> passedOn;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    passedOn.push_back(event->key());
    event->accept();
  }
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
  KeyCatcher* host = nullptr;
  TimelineScreen* screen = nullptr;
  QQuickItem* item = nullptr;

  void SetUp() override { makeScreen(); }
  void TearDown() override { dropScreen(); }

  void makeScreen() {
    view = std::make_unique<QQuickView>();
    view->resize(1280, 800);
    view->setColor(Qt::black);
    host = new KeyCatcher();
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
  void dropScreen() {
    // The screen's item has no owner but its surface host (the overlay deletes it).
    delete item;
    item = nullptr;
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
  // One press (and its release) as the window system delivers it, a held key's repeat included.
  void press(Qt::Key k, Qt::KeyboardModifiers mods, const QString& text, bool repeat) {
    QKeyEvent down(QEvent::KeyPress, k, mods, text, repeat);
    QCoreApplication::sendEvent(view.get(), &down);
    QKeyEvent up(QEvent::KeyRelease, k, mods, text, repeat);
    QCoreApplication::sendEvent(view.get(), &up);
    poll();
  }
  void clickOn(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->isVisible());
    QTest::mouseClick(
        view.get(), Qt::LeftButton, Qt::NoModifier,
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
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
  // The source tile shows the application's icon from the icon cache (here its monogram).
  QQuickItem* icon = find("sourceIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->property("source").toUrl().toString().startsWith(
      AppIcons::url(QStringLiteral("firefox"), QStringLiteral("Firefox"))));
  EXPECT_TRUE(QTest::qWaitFor([&] { return icon->property("status").toInt() == 1; }, 2000))
      << "the icon did not load";
  shoot(QStringLiteral("timeline-data.png"));

  for (int i = 0; i < 3; ++i) key(Qt::Key_Left);
  EXPECT_EQ(screen->selectedIndex(), last - 3);
  key(Qt::Key_Left, Qt::ShiftModifier);  // the run before: the text editor's
  EXPECT_EQ(screen->selectedIndex(), 0);
  EXPECT_EQ(screen->sourceTitle(), QStringLiteral("notes.txt"));
  EXPECT_EQ(screen->sourceSubtitle(), QStringLiteral("Text Editor"));

  // The picture shown is still the frame before's: "Copy image" is off, and copy gives nothing
  // rather than a wrong picture.
  EXPECT_TRUE(screen->hasPicture());
  EXPECT_FALSE(screen->canCopy());
  EXPECT_FALSE(find("copyImage")->isEnabled());
  screen->copyImage();
  EXPECT_TRUE(desktop->copied.empty());
  answerPictures(qRgb(200, 60, 60));
  EXPECT_TRUE(find("copyImage")->isEnabled());
  clickOn(find("copyImage"));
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
  // On screen the strip is as wide as the model lays the track out for the surface.
  EXPECT_EQ(strip->width(), TimelineScreen::trackWidth(1280));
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
  answerTrack(track(1000));
  answerPictures(qRgb(40, 90, 160));
  // Opened on the newest frame, far from the oldest: nothing older is asked for yet.
  EXPECT_EQ(memory->timelineTrackCalls.count(), 1u);
  key(Qt::Key_Left, Qt::ShiftModifier);  // the first frame of the first run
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

// Every key of the timeline, in each of its three states, through the real screen: what the
// press does, and whether it is consumed or passed on to the screen's host.
TEST_F(TimelineScreenTest, EveryKeyInEveryState) {
  enum class State { scales, month, search };
  // With the search panel open its query field holds the focus and takes the keys it edits with:
  // there only what the timeline does (nothing) is checked.
  enum class Pass { consumed, passedOn, toTheField };
  struct Row {
    const char* name;
    State state;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool repeat;
    Pass pass;
    std::function<void()> check;
  };
  // The state each row starts from: the frame at index 100 of 400 selected (the first run's),
  // at the six-hour scale (2.5 points a frame); or the month scale with its cursor on that frame's
  // hour (9:00 on the 12th); or the search panel open.
  const qint64 start = 100;
  double points = 0;
  const auto unchanged = [&] {
    EXPECT_EQ(screen->selectedIndex(), start);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(opened.empty());
    EXPECT_DOUBLE_EQ(screen->model().pointsPerFrame(), points);
  };
  const auto selects = [&](qint64 index) {
    return [&, index] {
      EXPECT_EQ(screen->selectedIndex(), index);
      EXPECT_EQ(screen->scaleIndex(), 1);
    };
  };
  const auto zooms = [&](double factor) {
    return [&, factor] {
      EXPECT_DOUBLE_EQ(screen->model().pointsPerFrame(), points * factor);
      EXPECT_EQ(screen->scaleIndex(), -1);  // free zoom leaves the named scales
      EXPECT_EQ(screen->selectedIndex(), start);
    };
  };
  const auto cursor = [&](int day, int hour) {
    return [&, day, hour] {
      EXPECT_EQ(screen->model().month().cursorCell(), (TimelineMonthCell{day, hour}));
      EXPECT_EQ(screen->scaleIndex(), 3);
    };
  };
  const auto searchOpens = [&] {
    EXPECT_TRUE(screen->search()->isOpen());
    EXPECT_EQ(closes, 0);
  };
  const auto searchCloses = [&] {
    EXPECT_FALSE(screen->search()->isOpen());
    EXPECT_EQ(closes, 0);
  };
  const auto searchStays = [&] {
    EXPECT_TRUE(screen->search()->isOpen());
    unchanged();
  };
  const auto leaves = [&] { EXPECT_EQ(closes, 1); };
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier,
                              ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
  const QString noText;
  const std::vector<Row> rows{
      {"Left steps back one frame", State::scales, Qt::Key_Left, none, noText, false,
       Pass::consumed, selects(start - 1)},
      {"Right steps on one frame", State::scales, Qt::Key_Right, none, noText, false,
       Pass::consumed, selects(start + 1)},
      {"Alt+Left steps one frame", State::scales, Qt::Key_Left, alt, noText, false, Pass::consumed,
       selects(start - 1)},
      {"Ctrl+Right steps one frame", State::scales, Qt::Key_Right, ctrl, noText, false,
       Pass::consumed, selects(start + 1)},
      {"Shift+Right goes to the next run's first frame", State::scales, Qt::Key_Right, shift,
       noText, false, Pass::consumed, selects(200)},
      {"Shift+Left in the first run stays, consumed", State::scales, Qt::Key_Left, shift, noText,
       false, Pass::consumed, selects(start)},
      {"a held Left does not step again", State::scales, Qt::Key_Left, none, noText, true,
       Pass::passedOn, unchanged},
      {"Up is passed on", State::scales, Qt::Key_Up, none, noText, false, Pass::passedOn,
       unchanged},
      {"Down is passed on", State::scales, Qt::Key_Down, none, noText, false, Pass::passedOn,
       unchanged},
      {"Return opens the frame's moment", State::scales, Qt::Key_Return, none, noText, false,
       Pass::consumed,
       [&] {
         ASSERT_EQ(opened.size(), 1u);
         EXPECT_EQ(opened[0].id, 1000 + start);
       }},
      {"Ctrl+= zooms in", State::scales, Qt::Key_Equal, ctrl, QStringLiteral("="), false,
       Pass::consumed, zooms(1.25)},
      {"Ctrl+Shift++ zooms in", State::scales, Qt::Key_Plus, ctrl | shift, QStringLiteral("+"),
       false, Pass::consumed, zooms(1.25)},
      {"Ctrl+- zooms out", State::scales, Qt::Key_Minus, ctrl, QStringLiteral("-"), false,
       Pass::consumed, zooms(0.8)},
      {"= alone is passed on", State::scales, Qt::Key_Equal, none, QStringLiteral("="), false,
       Pass::passedOn, unchanged},
      {"Ctrl+K opens search", State::scales, Qt::Key_K, ctrl, noText, false, Pass::consumed,
       searchOpens},
      {"k alone is passed on", State::scales, Qt::Key_K, none, QStringLiteral("k"), false,
       Pass::passedOn,
       [&] {
         EXPECT_FALSE(screen->search()->isPresented());
         unchanged();
       }},
      {"/ opens search whatever is held", State::scales, Qt::Key_Slash, alt, QStringLiteral("/"),
       false, Pass::consumed, searchOpens},
      {"Escape leaves the timeline", State::scales, Qt::Key_Escape, none, noText, false,
       Pass::consumed, leaves},

      {"month: Left a day earlier", State::month, Qt::Key_Left, none, noText, false, Pass::consumed,
       cursor(10, 9)},
      {"month: Shift+Left a week earlier", State::month, Qt::Key_Left, shift, noText, false,
       Pass::consumed, cursor(4, 9)},
      {"month: Up an hour earlier", State::month, Qt::Key_Up, none, noText, false, Pass::consumed,
       cursor(11, 8)},
      {"month: Shift+Up still an hour", State::month, Qt::Key_Up, shift, noText, false,
       Pass::consumed, cursor(11, 8)},
      {"month: a held Left does not move", State::month, Qt::Key_Left, none, noText, true,
       Pass::passedOn, cursor(11, 9)},
      {"month: Return opens the hour", State::month, Qt::Key_Return, none, noText, false,
       Pass::consumed,
       [&] {
         clock.advance(std::chrono::milliseconds(200));
         poll();
         EXPECT_EQ(screen->scaleIndex(), 0);
         EXPECT_TRUE(opened.empty());
       }},
      {"month: Ctrl+= is passed on", State::month, Qt::Key_Equal, ctrl, QStringLiteral("="), false,
       Pass::passedOn, cursor(11, 9)},
      {"month: / opens search", State::month, Qt::Key_Slash, none, QStringLiteral("/"), false,
       Pass::consumed, searchOpens},
      {"month: Escape leaves", State::month, Qt::Key_Escape, none, noText, false, Pass::consumed,
       leaves},

      {"search: Left does nothing", State::search, Qt::Key_Left, none, noText, false,
       Pass::toTheField, searchStays},
      {"search: Right does nothing", State::search, Qt::Key_Right, shift, noText, false,
       Pass::toTheField, searchStays},
      {"search: Down does nothing", State::search, Qt::Key_Down, none, noText, false,
       Pass::toTheField, searchStays},
      {"search: Return does nothing", State::search, Qt::Key_Return, none, noText, false,
       Pass::toTheField, searchStays},
      {"search: Ctrl+= does nothing", State::search, Qt::Key_Equal, ctrl, QStringLiteral("="),
       false, Pass::toTheField, searchStays},
      {"search: / does nothing", State::search, Qt::Key_Slash, none, QStringLiteral("/"), false,
       Pass::toTheField, searchStays},
      {"search: Ctrl+K closes the panel", State::search, Qt::Key_K, ctrl, noText, false,
       Pass::consumed, searchCloses},
      {"search: Escape closes the panel, not the timeline", State::search, Qt::Key_Escape, none,
       noText, false, Pass::consumed, searchCloses},
  };
  bool first = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!first) {
      dropScreen();
      closes = 0;
      opened.clear();
      makeScreen();
    }
    first = false;
    answerTrack(track(400));
    screen->select(start);
    poll();
    if (row.state == State::month) {
      screen->setScaleIndex(3, 1280);
      poll();
      ASSERT_EQ(screen->model().month().cursorCell(), (TimelineMonthCell{11, 9}));
    }
    if (row.state == State::search) {
      screen->search()->open();
      poll();
      ASSERT_TRUE(screen->search()->isOpen());
    }
    item->forceActiveFocus();
    points = screen->model().pointsPerFrame();
    ASSERT_EQ(screen->scaleIndex(), row.state == State::month ? 3 : 1);
    host->passedOn.clear();
    press(row.key, row.modifiers, row.text, row.repeat);
    if (row.pass != Pass::toTheField) {
      EXPECT_EQ(host->passedOn.size(), row.pass == Pass::passedOn ? 1u : 0u);
    }
    row.check();
  }
}

// With the search panel open its query field has the focus: Ctrl+K still closes the panel and
// leaves the query as it was (the field would take it as delete to the end of the line).
TEST_F(TimelineScreenTest, CtrlKInTheSearchFieldClosesThePanel) {
  answerTrack(track(400));
  key(Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(screen->search()->isOpen());
  QQuickItem* field = view->activeFocusItem();
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->inherits("QQuickTextInput")) << field->metaObject()->className();
  for (const QChar c : QStringLiteral("lunch menu")) {
    QKeyEvent typed(QEvent::KeyPress, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A,
                    Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(view.get(), &typed);
  }
  poll();
  for (int i = 0; i < 5; ++i) key(Qt::Key_Left);
  key(Qt::Key_K, Qt::ControlModifier);
  EXPECT_FALSE(screen->search()->isOpen());
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("lunch menu"));
}

// The selected frame's picture cannot be read: the screen says so over the picture still shown
// (the frame before's), "Copy image" stays off, and the next frame clears the message.
TEST_F(TimelineScreenTest, AnUnreadablePictureIsSaidAndCannotBeCopied) {
  answerTrack(track(400));
  answerPictures(qRgb(40, 90, 160));
  QQuickItem* failed = find("pictureFailed");
  ASSERT_NE(failed, nullptr);
  EXPECT_FALSE(failed->isVisible());
  key(Qt::Key_Left, Qt::ShiftModifier);  // the first frame, far from the pictures prefetched
  ASSERT_EQ(screen->selectedIndex(), 0);
  clock.advance(std::chrono::milliseconds(200));
  poll();
  const std::size_t call = memory->imageCalls.count() - 1;
  ASSERT_TRUE(memory->imageCalls.isPending(call));
  ASSERT_EQ(std::get<0>(memory->imageCalls.arguments(call)), 1000);
  memory->imageCalls.fail(call, std::runtime_error("segment missing"));
  poll();
  EXPECT_TRUE(screen->pictureFailed());
  EXPECT_TRUE(failed->isVisible());
  EXPECT_TRUE(find("timelinePicture")->isVisible());
  EXPECT_FALSE(screen->canCopy());
  EXPECT_FALSE(find("copyImage")->isEnabled());
  shoot(QStringLiteral("timeline-picture-failed.png"));
  key(Qt::Key_Right);
  EXPECT_FALSE(failed->isVisible());
}

// The wheel on the strip: a mouse notch moves it 12 points and snaps, what fell short of a frame
// carried to the next notch; a touchpad's gesture moves it by its points with the selection
// following live, and snaps when the fingers lift; Ctrl+wheel and a pinch zoom.
TEST_F(TimelineScreenTest, TheWheelScrollsByLinesAndPointsAndZooms) {
  answerTrack(track(400));
  auto* strip = qobject_cast<TimelineStrip*>(find("timelineStrip"));
  ASSERT_NE(strip, nullptr);
  const QPointF inside(strip->width() / 2, strip->height() / 2);
  const QPointF scene = strip->mapToScene(inside);
  auto wheel = [&](QPoint pixels, QPoint angle, Qt::ScrollPhase phase,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent event(scene, view->mapToGlobal(scene.toPoint()), pixels, angle, Qt::NoButton, mods,
                      phase, false);
    QCoreApplication::sendEvent(view.get(), &event);
    poll();
  };
  const auto centred = [&] {
    const auto& centres = screen->layout().frameCenters();
    return centres[static_cast<std::size_t>(screen->selectedIndex())] - strip->width() / 2;
  };
  screen->select(300);
  screen->model().zoom(2, 300);  // 5 points a frame
  poll();
  ASSERT_DOUBLE_EQ(screen->model().pointsPerFrame(), 5);

  // Three notches towards earlier frames: 36 points, the nearest frames 2, 3 and 2 back.
  for (const qint64 expected : {298, 295, 293}) {
    wheel({}, {0, 120}, Qt::NoScrollPhase);
    EXPECT_EQ(screen->selectedIndex(), expected);
    EXPECT_DOUBLE_EQ(strip->contentX(), centred());
  }
  wheel({}, {0, -120}, Qt::NoScrollPhase);  // and back the other way
  EXPECT_GT(screen->selectedIndex(), 293);

  // A touchpad gesture: 30 then 20 points, followed live, snapped at the end.
  screen->select(300);
  poll();
  const double start = strip->contentX();
  wheel({0, 30}, {0, 90}, Qt::ScrollBegin);
  EXPECT_EQ(screen->selectedIndex(), 294);
  EXPECT_DOUBLE_EQ(strip->contentX(), start - 30);
  wheel({0, 20}, {0, 60}, Qt::ScrollUpdate);
  EXPECT_EQ(screen->selectedIndex(), 290);
  EXPECT_DOUBLE_EQ(strip->contentX(), start - 50);
  wheel({0, 2}, {0, 6}, Qt::ScrollEnd);
  EXPECT_EQ(screen->selectedIndex(), 290);
  EXPECT_DOUBLE_EQ(strip->contentX(), centred());

  // Ctrl+wheel zooms a step per notch about the frame under the playhead.
  wheel({}, {0, 120}, Qt::NoScrollPhase, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(screen->model().pointsPerFrame(), 5 * 1.25);
  EXPECT_EQ(screen->scaleIndex(), -1);
  EXPECT_EQ(screen->selectedIndex(), 290);

  // A pinch zooms by one plus its magnification.
  const double before = screen->model().pointsPerFrame();
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                            inside, scene, view->mapToGlobal(scene.toPoint()), 0.1, {}, 1);
  QCoreApplication::sendEvent(strip, &pinch);
  poll();
  EXPECT_DOUBLE_EQ(screen->model().pointsPerFrame(), before * 1.1);
  EXPECT_EQ(screen->selectedIndex(), 290);
}

TEST_F(TimelineScreenTest, EmptyHistoryShowsTheEmptyState) {
  answerTrack(TimelineTrack(DateRange(base().addDays(-1), base()), {}, {}));
  EXPECT_TRUE(screen->isEmpty());
  EXPECT_FALSE(find("timelineDock")->isVisible());
  EXPECT_FALSE(find("searchCapsule")->isVisible());
  shoot(QStringLiteral("timeline-empty.png"));
  // No frame to open: Return goes on to the host; Escape still leaves.
  key(Qt::Key_Return);
  EXPECT_EQ(host->passedOn, std::vector<int>{Qt::Key_Return});
  EXPECT_TRUE(opened.empty());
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
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
