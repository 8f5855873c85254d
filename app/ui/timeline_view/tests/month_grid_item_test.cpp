// The month scale on the timeline screen: the grid replaces the strip at the month zoom, a click
// moves the cursor, a click on the cursor opens its hour, the wheel steps hours, and a screenshot.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <asio/io_context.hpp>

#include "tovi/model/testing/animation_clock.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/ui/timeline/search_morph.h"
#include "tovi/ui/timeline_view/month_grid_item.h"
#include "tovi/ui/timeline_view/timeline_screen.h"

namespace tovi::ui {
namespace {

QDateTime at(int day, int hour, int minute = 0) {
  return QDateTime(QDate(2025, 3, day), QTime(hour, minute), QTimeZone::systemTimeZone());
}

class NoDesktop final : public DesktopActions {
 public:
  void copyText(const QString&) override {}
  void copyImage(const model::MemoryImage&) override {}
  void openUrl(const QUrl&) override {}
  void launchApplication(const QString&) override {}
};

// Frames every five minutes from the 11th, 00:00 to the reference time, the 12th at 14:37.
model::TimelineTrack track() {
  std::vector<model::TrackFrame> frames;
  for (QDateTime t = at(11, 0); t <= at(12, 14, 37); t = t.addSecs(300))
    frames.push_back({static_cast<std::int64_t>(frames.size() + 1), t, 0.1, 0});
  const auto last = static_cast<std::int64_t>(frames.size()) - 1;
  std::vector<model::TrackSegment> segments{{0,
                                             model::AppRef("org.gnome.TextEditor", "Text Editor"),
                                             std::nullopt,
                                             QStringLiteral("notes"),
                                             {0, last},
                                             {frames.front().capturedAt, frames.back().capturedAt},
                                             false}};
  return model::TimelineTrack(model::DateRange(at(11, 0), at(12, 14, 37)), std::move(frames),
                              std::move(segments));
}

class MonthGridItemTest : public ::testing::Test {
 protected:
  asio::io_context io;
  runtime::ManualClock clock;
  // The screen's QML animations (its entrance) on the same clock as its presentation.
  model::testing::ClockAnimationDriver animations{clock};
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  std::unique_ptr<QQuickView> view;
  TimelineScreen* screen = nullptr;
  QQuickItem* item = nullptr;

  void SetUp() override {
    view = std::make_unique<QQuickView>();
    auto* host = new QQuickItem();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setContent(QUrl(), nullptr, host);
    view->resize(1280, 800);
    host->setSize(QSizeF(1280, 800));
    screen = new TimelineScreen(memory, at(12, 14, 37), io.get_executor(), clock,
                                std::make_shared<NoDesktop>(), {});
    item = screen->createItem(view->engine(), host);
    ASSERT_NE(item, nullptr);
    item->setParentItem(host);
    item->setSize(QSizeF(1280, 800));
    view->show();
    poll();
    memory->timelineTrackCalls.resolve(0, track());
    poll();
  }
  void TearDown() override {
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
  // Hover straight to the grid: the offscreen window has no pointer of its own.
  void hover(QQuickItem* grid, TimelineMonthCell cell) {
    const QPointF local = TimelineMonthLayout{31, grid->width()}.cellRect(cell).center();
    QHoverEvent event(QEvent::HoverMove, local, grid->mapToGlobal(local), local);
    QCoreApplication::sendEvent(grid, &event);
    poll();
  }
  // Runs the presentation's animation on the manual clock, a frame at a time.
  void animate(int frames) {
    for (int i = 0; i < frames; ++i) {
      clock.advance(std::chrono::milliseconds(17));
      poll();
    }
  }
  QPoint global(QQuickItem* grid, TimelineMonthCell cell) {
    const QRectF rect = TimelineMonthLayout{31, grid->width()}.cellRect(cell);
    return grid->mapToScene(rect.center()).toPoint();
  }
};

TEST_F(MonthGridItemTest, TheGridTakesTheStripsPlaceAndDrivesTheMonthCursor) {
  EXPECT_EQ(item->findChild<QQuickItem*>("monthGrid"), nullptr);
  screen->setScaleIndex(3, 1280);
  poll();
  auto* grid = qobject_cast<TimelineMonthGrid*>(item->findChild<QQuickItem*>("monthGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_FALSE(item->findChild<QQuickItem*>("timelineStrip")->isVisible());
  EXPECT_EQ(grid->height(), TimelineMonthLayout::height);
  EXPECT_EQ(grid->cursorText(), "Wednesday 12, 14:00");
  // Heat for the month: busier in the working hours.
  std::vector<model::DayHeat> heat;
  for (int d = 1; d <= 31; ++d) {
    std::vector<std::uint8_t> hours(24, 0);
    for (int h = 8; h < 19; ++h)
      hours[static_cast<std::size_t>(h)] = static_cast<std::uint8_t>(1 + (d * 7 + h * 3) % 5);
    heat.push_back(
        {at(d, 0), d < 31 ? at(d + 1, 0) : QDateTime(QDate(2025, 4, 1), QTime(0, 0)), hours});
  }
  memory->hourlyHeatCalls.resolve(0, heat);
  poll();

  // Hover a cell, then click it: the cursor moves there; the track covers that day already.
  hover(grid, {10, 9});
  EXPECT_EQ(grid->hover(), (TimelineMonthCell{10, 9}));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, global(grid, {10, 9}));
  poll();
  EXPECT_EQ(screen->model().month().cursorCell(), (TimelineMonthCell{10, 9}));
  EXPECT_EQ(grid->cursorText(), "Tuesday 11, 09:00");
  const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  hover(grid, {7, 14});
  view->grabWindow().save(dir + QStringLiteral("/month-scale.png"));

  // One notch of the wheel down: an hour later.
  QWheelEvent wheel(grid->mapToScene(QPointF(10, 40)), view->mapToGlobal(QPoint(10, 40)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view.get(), &wheel);
  poll();
  EXPECT_EQ(screen->model().month().cursorCell(), (TimelineMonthCell{10, 10}));

  // A click on the cursor's cell opens that hour: the hour zoom replaces the grid.
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, global(grid, {10, 10}));
  poll();
  clock.advance(std::chrono::milliseconds(200));
  poll();
  EXPECT_EQ(screen->scaleIndex(), 0);
}

TEST_F(MonthGridItemTest, KeysStepTheMonthCursorAndReturnOpensItsHour) {
  screen->setScaleIndex(3, 1280);
  poll();
  ASSERT_NE(item->findChild<QQuickItem*>("monthGrid"), nullptr);
  item->forceActiveFocus();
  ASSERT_EQ(screen->model().month().cursorCell(), (TimelineMonthCell{11, 14}));
  // Left: a day earlier; Shift+Left: a week earlier; Down: an hour later; Up: an hour earlier;
  // Shift+Right: a week later (never past today, the cursor's day at the start).
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    TimelineMonthCell cell;
  };
  for (const Step& step :
       {Step{Qt::Key_Left, {}, {10, 14}}, Step{Qt::Key_Left, Qt::ShiftModifier, {3, 14}},
        Step{Qt::Key_Down, {}, {3, 15}}, Step{Qt::Key_Up, {}, {3, 14}},
        Step{Qt::Key_Right, Qt::ShiftModifier, {10, 14}}}) {
    QTest::keyClick(view.get(), step.key, step.modifiers);
    poll();
    EXPECT_EQ(screen->model().month().cursorCell(), step.cell) << step.key;
  }
  // Return opens the cursor's hour.
  QTest::keyClick(view.get(), Qt::Key_Return);
  poll();
  clock.advance(std::chrono::milliseconds(200));
  poll();
  EXPECT_EQ(screen->scaleIndex(), 0);
}

TEST_F(MonthGridItemTest, TheCapsuleGrowsIntoTheSearchPanelAndBack) {
  TimelineSearchPresentation* search = screen->search();
  EXPECT_EQ(item->findChild<QQuickItem*>("searchLayer")->property("item").value<QQuickItem*>(),
            nullptr);
  auto* capsule = item->findChild<QQuickItem*>("searchCapsule");
  ASSERT_NE(capsule, nullptr);
  QTest::mouseClick(view.get(), Qt::LeftButton, {},
                    capsule->mapToScene(QPointF(100, 23)).toPoint());
  poll();
  EXPECT_TRUE(search->isPresented());
  // The layer came on screen and started the opening spring.
  animate(1);
  EXPECT_EQ(search->progress(), 1);
  auto* glass = item->findChild<QQuickItem*>("searchGlass");
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(capsule->opacity(), 0);
  animate(60);
  EXPECT_DOUBLE_EQ(search->animatedProgress(), 1);
  const TimelineSearchMorph morph(QSizeF(1280, 800), std::nullopt);
  EXPECT_EQ(QRectF(glass->position(), glass->size()), morph.panel);
  auto* loader = item->findChild<QQuickItem*>("searchScreen");
  ASSERT_NE(loader, nullptr);
  EXPECT_NE(loader->property("item").value<QQuickItem*>(), nullptr);
  const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  view->grabWindow().save(dir + QStringLiteral("/search-panel.png"));

  // Under the panel the timeline takes no arrow keys; Escape closes the panel, not the timeline.
  const auto selected = screen->selectedIndex();
  QTest::keyClick(view.get(), Qt::Key_Left);
  EXPECT_EQ(screen->selectedIndex(), selected);
  QTest::keyClick(view.get(), Qt::Key_Escape);
  poll();
  EXPECT_EQ(search->progress(), 0);
  // Reopened halfway through the close: it grows back and stays presented.
  animate(4);
  screen->search()->toggle();
  animate(60);
  EXPECT_TRUE(search->isPresented());
  EXPECT_DOUBLE_EQ(search->animatedProgress(), 1);
  // A click on the dimmed timeline closes it for good.
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(20, 780));
  animate(60);
  EXPECT_FALSE(search->isPresented());
  EXPECT_EQ(capsule->opacity(), 1);
}

}  // namespace
}  // namespace tovi::ui
