// The activity window and the tray panel on screen over the fake memory: what they show for each
// state, the keys and the pointer on the panel's rows, and a screenshot of each state.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTimeZone>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <asio/io_context.hpp>
#include <stdexcept>

#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/ui/activity_view/activity_windows.h"
#include "tovi/ui/look/typography.h"
#include "tovi_qt_printers.h"

namespace tovi::ui {
namespace {

using model::ActivityBucket;
using model::ActivityBucketKind;
using model::ActivityCategory;
using model::ActivityReport;
using model::AppRef;
using model::AppTotal;
using model::DateRange;
using model::RecorderStatus;
using model::SiteTotal;
using C = ActivityCategory;

// The model is given LocalCalendar(zone) with this same zone, so the day and week boundaries
// expected below match the ones it computes.
const QTimeZone zone = QTimeZone::systemTimeZone();
// Builds hour h, minute m of day d in the fixed test month; the fixture's now is at(4, 15).
QDateTime at(int d, int h, int m = 0) { return QDateTime(QDate(2026, 3, d), QTime(h, m), zone); }

// Runs three rounds of asio handlers then Qt events, because a handler can post Qt work that posts
// more asio work. restart is needed because poll leaves the context stopped once it runs out of
// handlers.
void poll(asio::io_context& io) {
  for (int i = 0; i < 3; ++i) {
    io.restart();
    io.poll();
    QCoreApplication::processEvents();
  }
}

void shoot(QQuickView& view, const QString& name) {
  const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  // The directory is created first because saving into a missing directory fails.
  view.grabWindow().save(dir + QLatin1Char('/') + name);
}

// Searches the visual tree: items a Repeater made are not QObject children of the root.
QQuickItem* findIn(QQuickItem* item, const QString& name) {
  // The search is depth first with children in order, and the first match wins.
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findIn(child, name)) return found;
  return nullptr;
}
QQuickItem* find(QQuickView& view, const char* name) {
  // The view must have a root object, which each fixture asserts.
  return findIn(view.rootObject(), QString::fromUtf8(name));
}

std::vector<AppTotal> apps(int count) {
  const char* names[] = {"Text Editor", "Firefox", "Terminal", "Files",
                         "Calendar",    "Mail",    "Music"};
  std::vector<AppTotal> out;
  // Durations fall as 5400 / (i + 1), giving 5400, 2700, 1800 and so on, so the list is already in
  // descending order. Ids are app0, app1 and so on, and names repeat after seven.
  for (int i = 0; i < count; ++i)
    out.push_back({AppRef(QStringLiteral("app%1").arg(i), QString::fromLatin1(names[i % 7])),
                   5400.0 / (i + 1)});
  return out;
}

ActivityReport dayReport(const DateRange& range) {
  ActivityReport r;
  r.range = range;
  r.bucketKind = ActivityBucketKind::hour;
  for (int h = 0; h < 24; ++h) {
    ActivityBucket b;
    b.start = range.lower.addSecs(3600LL * h);
    b.end = b.start.addSecs(3600);
    // Nine hours carry time: 9 to 18, skipping 13. Building cycles 600, 720, 840, 960 with h % 4,
    // and reading cycles 300, 360, 420 with h % 3. Talking is added on even hours and other only
    // at 16, so the legend has four categories.
    if (h >= 9 && h <= 18 && h != 13) {
      b.byCategory = {{C::building, 600.0 + 120 * (h % 4)}, {C::reading, 300.0 + 60 * (h % 3)}};
      if (h % 2 == 0) b.byCategory[C::talking] = 240;
      if (h == 16) b.byCategory[C::other] = 400;
    }
    // Category totals and the grand total are summed from the buckets, so they always agree with
    // the chart.
    for (const auto& [c, s] : b.byCategory) {
      r.categories[c] += s;
      r.total += s;
    }
    r.buckets.push_back(b);
  }
  // A previous total 1500 s lower gives the "25 minutes more than yesterday" the test expects.
  r.previousTotal = r.total - 1500;
  r.apps = apps(7);
  r.websites = {{QStringLiteral("docs.example.org"), 2400},
                {QStringLiteral("news.example.com"), 900},
                {QStringLiteral("mail.example.net"), 300}};
  return r;
}

ActivityReport weekReport(const DateRange& range) {
  ActivityReport r;
  r.range = range;
  r.bucketKind = ActivityBucketKind::day;
  for (int d = 0; d < 7; ++d) {
    ActivityBucket b;
    b.start = range.lower.addDays(d);
    b.end = b.start.addDays(1);
    // The first five days carry time and the last two none. Talking is 1800 s on odd days and a
    // zero entry on even ones.
    if (d < 5)
      b.byCategory = {
          {C::building, 9000.0 + 1800 * d}, {C::reading, 5400}, {C::talking, 1800.0 * (d % 2)}};
    for (const auto& [c, s] : b.byCategory) {
      r.categories[c] += s;
      r.total += s;
    }
    r.buckets.push_back(b);
  }
  r.apps = apps(3);
  return r;
}

class ActivityWindowTest : public ::testing::Test {
 protected:
  asio::io_context io;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  QDateTime now = at(4, 15);
  std::unique_ptr<ActivityWindow> window;

  void SetUp() override {
    // Day period, a clock held at now through the lambda, and weeks that start on Monday.
    auto model = std::make_unique<ActivityModel>(
        memory, ActivityPeriod::day, io.get_executor(), [this] { return now; }, LocalCalendar(zone),
        Qt::Monday);
    window = std::make_unique<ActivityWindow>(std::make_unique<ActivityScreen>(std::move(model)));
    ASSERT_NE(window->view()->rootObject(), nullptr);
    // Presenting the window and polling lets the model issue its first report request, which each
    // test then resolves by hand.
    window->present();
    poll(io);
  }
  void TearDown() override {
    // The window is destroyed before the final poll drains whatever it left queued.
    window.reset();
    poll(io);
  }
  void settle() {
    poll(io);
    QTest::qWait(800);  // the entrance
    poll(io);
  }
  DateRange lastRequest() const {
    // Returns the range argument of the most recent activity request; the fake records every call
    // in order.
    return std::get<0>(memory->activityCalls.arguments(memory->activityCalls.count() - 1));
  }
};

TEST_F(ActivityWindowTest, DayWeekAndEmpty) {
  ASSERT_EQ(memory->activityCalls.count(), 1u);
  // The day period requests midnight to the next midnight.
  EXPECT_EQ(lastRequest(), DateRange(at(4, 0), at(5, 0)));
  memory->activityCalls.resolve(0, dayReport(lastRequest()));
  settle();
  auto& screen = window->screen();
  EXPECT_FALSE(screen.chartIsEmpty());
  EXPECT_FALSE(find(*window->view(), "chartEmpty")->isVisible());
  EXPECT_EQ(screen.appRows().size(), 5);  // seven applications, the first five shown
  EXPECT_EQ(screen.siteRows().size(), 3);
  EXPECT_EQ(screen.comparisonText(), QStringLiteral("25 minutes more than yesterday"));
  EXPECT_EQ(screen.legend().size(), 4);
  // The current day cannot step forward.
  EXPECT_FALSE(screen.canGoForward());
  shoot(*window->view(), QStringLiteral("activity-day.png"));

  // Choosing the week picks the segment's period; the week starts on Monday.
  auto* week = find(*window->view(), "periodWeek");
  ASSERT_NE(week, nullptr);
  // Clicks the centre of the segment, mapped into scene coordinates.
  QTest::mouseClick(window->view(), Qt::LeftButton, Qt::NoModifier,
                    week->mapToScene(QPointF(week->width() / 2, week->height() / 2)).toPoint());
  poll(io);
  ASSERT_EQ(memory->activityCalls.count(), 2u);
  // The week that holds day 4 and starts on Monday runs from day 2 to day 9.
  EXPECT_EQ(lastRequest(), DateRange(at(2, 0), at(9, 0)));
  EXPECT_EQ(screen.dateLine(), QStringLiteral("This week"));
  memory->activityCalls.resolve(1, weekReport(lastRequest()));
  settle();
  EXPECT_EQ(screen.model().chartLabels().front().text, QStringLiteral("Mon"));
  shoot(*window->view(), QStringLiteral("activity-week.png"));

  // A week back, a failed answer: the empty state.
  auto* back = find(*window->view(), "stepBack");
  QTest::mouseClick(window->view(), Qt::LeftButton, Qt::NoModifier,
                    back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
  poll(io);
  ASSERT_EQ(memory->activityCalls.count(), 3u);
  EXPECT_EQ(lastRequest(), DateRange(at(2, 0).addDays(-7), at(2, 0)));
  // A failed request leaves no report, which the screen shows as empty, with a zero total and no
  // rows.
  memory->activityCalls.fail(2, std::runtime_error("gone"));
  settle();
  EXPECT_TRUE(screen.chartIsEmpty());
  EXPECT_TRUE(find(*window->view(), "chartEmpty")->isVisible());
  EXPECT_EQ(screen.totalText(), QStringLiteral("0m"));
  EXPECT_TRUE(screen.appRows().isEmpty());
  // A week in the past can step forward again.
  EXPECT_TRUE(screen.canGoForward());
  shoot(*window->view(), QStringLiteral("activity-empty.png"));
}

class MenuBarPanelTest : public ::testing::Test {
 protected:
  asio::io_context io;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  std::vector<QString> performed;
  std::unique_ptr<MenuBarWindow> window;

  void SetUp() override {
    MenuBarPanel::Callbacks calls;
    const auto note = [this](const char* name) {
      // Each callback records its own name, so tests read from performed which actions ran and in
      // what order.
      return [this, name] { performed.push_back(QString::fromLatin1(name)); };
    };
    calls.openTimeline = note("timeline");
    calls.search = note("search");
    calls.activity = note("activity");
    calls.pause = note("pause");
    calls.resume = note("resume");
    calls.update = note("update");
    calls.settings = note("settings");
    calls.fixPermission = note("permission");
    calls.quit = note("quit");
    calls.fixProblem = note("problem");
    auto panel = std::make_unique<MenuBarPanel>(
        std::make_unique<MenuBarModel>(memory, io.get_executor()), calls);
    // The shortcuts are set before the window exists, so the first rows already carry them.
    panel->setShortcutTexts(QStringLiteral("Alt+Space"), QStringLiteral("Alt+Shift+Space"));
    window = std::make_unique<MenuBarWindow>(std::move(panel));
    ASSERT_NE(window->view()->rootObject(), nullptr);
  }
  void TearDown() override {
    window.reset();
    memory->setStatus(RecorderStatus::stopped());
    poll(io);
  }
  void open(const model::TodaySummary& summary) {
    // Opens at a 24-pixel icon on the top edge. Opening requests today's summary, and the latest
    // request is resolved with the one given.
    window->popup(QRect(600, 0, 24, 24));
    poll(io);
    const auto n = memory->todaySummaryCalls.count();
    ASSERT_GE(n, 1u);
    memory->todaySummaryCalls.resolve(n - 1, summary);
    poll(io);
  }
  void status(const RecorderStatus& s) {
    memory->setStatus(s);
    poll(io);
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window->view(), k, mods);
    poll(io);
  }
  model::TodaySummary summary() {
    model::TodaySummary s;
    s.range = DateRange(at(4, 0), at(4, 15, 40));
    // 5 h 25 min is 19500 s, shown as "5h 25m".
    s.onScreen = 5 * 3600 + 25 * 60;
    s.keptBytes = 412'300'000;
    // There are 48 half-hour heat cells: zero before 09:00 and from index 31 (15:30) on. In
    // between, the level cycles from 1 to 5 as 1 + (i × 7) % 5.
    for (int i = 0; i < 48; ++i) {
      const int hour = i / 2;
      s.heat.push_back(i >= 31 ? 0 : (hour >= 9 ? static_cast<std::uint8_t>(1 + (i * 7) % 5) : 0));
    }
    s.topApps = apps(4);
    return s;
  }
};

TEST_F(MenuBarPanelTest, StatesRowsAndKeys) {
  memory->setStatus(RecorderStatus::recording());
  open(summary());
  auto& panel = window->panel();
  EXPECT_EQ(panel.statusText(), QString());
  EXPECT_EQ(panel.onScreenText(), QStringLiteral("5h 25m"));
  EXPECT_EQ(panel.keptText(), QStringLiteral("412.3 MB"));
  EXPECT_EQ(panel.topApps().size(), 3);
  EXPECT_EQ(panel.firstRows().size(), 4);
  EXPECT_EQ(panel.secondRows().size(), 2);
  // The window took on the width of the panel's root item.
  EXPECT_EQ(window->view()->width(), 320);
  shoot(*window->view(), QStringLiteral("panel-recording.png"));

  // Down from nothing highlights the first row, Up wraps to the last; Return performs it.
  key(Qt::Key_Down);
  EXPECT_EQ(panel.highlightedKey(), QStringLiteral("openTimeline"));
  key(Qt::Key_Up);
  EXPECT_EQ(panel.highlightedKey(), QStringLiteral("quit"));
  // A second Up moves from quit to settings, which Return then runs.
  key(Qt::Key_Up);
  key(Qt::Key_Return);
  EXPECT_EQ(performed, (std::vector<QString>{"settings"}));
  // Ctrl+Q runs quit through its own shortcut.
  key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(performed.back(), QStringLiteral("quit"));

  // Paused until a time: the status line and the resume row; a highlighted pause row is no
  // longer shown, so Return does nothing.
  panel.model().setHighlighted(MenuBarAction::of(MenuBarAction::Kind::pause));
  status(RecorderStatus::paused(at(4, 16, 40)));
  EXPECT_EQ(panel.statusText(), QStringLiteral("Paused until 16:40"));
  EXPECT_EQ(panel.firstRows().back().toMap().value("title").toString(),
            QStringLiteral("Resume Recording"));
  const auto before = performed.size();
  key(Qt::Key_Return);
  EXPECT_EQ(performed.size(), before);
  panel.model().setHighlighted(std::nullopt);
  shoot(*window->view(), QStringLiteral("panel-paused.png"));

  // Stopped, with an update offered: the update row with its dot opens the second group.
  status(RecorderStatus::stopped());
  // The update title adds a row to the application group, so two rows become three.
  panel.setUpdateTitle(QStringLiteral("Relaunch to Update"));
  poll(io);
  EXPECT_EQ(panel.statusText(), QStringLiteral("Paused"));
  ASSERT_EQ(panel.secondRows().size(), 3);
  auto* updateRow = find(*window->view(), "row-update:Relaunch to Update");
  ASSERT_NE(updateRow, nullptr);
  auto* dot = findIn(updateRow, QStringLiteral("updateDot"));
  ASSERT_NE(dot, nullptr);
  EXPECT_TRUE(dot->isVisible());
  EXPECT_FALSE(
      findIn(find(*window->view(), "row-settings"), QStringLiteral("updateDot"))->isVisible());
  // The new row moves the ones below it: click once the panel has laid itself out again.
  QTest::qWait(100);
  poll(io);
  const QPoint onUpdate = updateRow->mapToScene(QPointF(40, updateRow->height() / 2)).toPoint();
  QTest::mouseClick(window->view(), Qt::LeftButton, Qt::NoModifier, onUpdate);
  poll(io);
  EXPECT_EQ(performed.back(), QStringLiteral("update"));
  shoot(*window->view(), QStringLiteral("panel-stopped-update.png"));
}

// What keeps recording from working well takes the status row, in words, with the one action
// that helps; without a problem the row says what the recorder says.
TEST_F(MenuBarPanelTest, AProblemTakesTheStatusRowWithItsAction) {
  memory->setStatus(RecorderStatus::needsPermission());
  open(summary());
  auto& panel = window->panel();
  // A missing permission shows its own row until a problem is set.
  EXPECT_TRUE(panel.needsPermission());
  panel.setProblem(QStringLiteral("Not recording: this is a Wayland session"),
                   QStringLiteral("How to Record"));
  poll(io);
  EXPECT_FALSE(panel.needsPermission());
  auto* row = find(*window->view(), "problem");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->isVisible());
  EXPECT_FALSE(find(*window->view(), "needsPermission")->isVisible());
  QTest::qWait(100);
  poll(io);
  auto* action = find(*window->view(), "problemAction");
  ASSERT_NE(action, nullptr);
  const QPoint on = action->mapToScene(QPointF(5, action->height() / 2)).toPoint();
  QTest::mouseClick(window->view(), Qt::LeftButton, Qt::NoModifier, on);
  poll(io);
  ASSERT_FALSE(performed.empty());
  EXPECT_EQ(performed.back(), QStringLiteral("problem"));
  shoot(*window->view(), QStringLiteral("panel-problem.png"));

  panel.setProblem(QStringLiteral("Password fields are not protected"),
                   QStringLiteral("Turn On Accessibility"));
  // A problem stays visible even while recording; only an empty text hides it.
  status(RecorderStatus::recording());
  EXPECT_TRUE(find(*window->view(), "problem")->isVisible());
  shoot(*window->view(), QStringLiteral("panel-degraded.png"));
  panel.setProblem(QString(), QString());
  poll(io);
  EXPECT_FALSE(find(*window->view(), "problem")->isVisible());
}

TEST_F(MenuBarPanelTest, FiguresAreFetchedAtEveryOpening) {
  open(summary());
  EXPECT_EQ(window->panel().onScreenText(), QStringLiteral("5h 25m"));
  window->dismiss();
  model::TodaySummary afterMidnight;
  afterMidnight.range = DateRange(at(5, 0), at(5, 0, 10));
  afterMidnight.onScreen = 300;
  // Each opening fetches a fresh summary, and a summary without top apps gives an empty list.
  open(afterMidnight);
  EXPECT_EQ(memory->todaySummaryCalls.count(), 2u);
  EXPECT_EQ(window->panel().onScreenText(), QStringLiteral("5m"));
  EXPECT_TRUE(window->panel().topApps().isEmpty());
}

TEST(PanelPosition, AtTheIconOrThePointerInsideTheScreen) {
  const QRect area(0, 0, 1920, 1080);
  const QSize panel(320, 400);
  struct Case {
    const char* name;
    std::optional<QRect> icon;
    QPoint pointer;
    QPoint at;
  };
  // An empty QRect() is not valid, so the pointer is used. At (100,10) the panel would start at x
  // −60 and is clamped to 0.
  const Case cases[] = {
      {"under a top tray icon", QRect(1000, 0, 24, 24), {}, {852, 24}},
      {"over a bottom tray icon", QRect(1000, 1056, 24, 24), {}, {852, 656}},
      {"kept inside on the right", QRect(1900, 0, 20, 20), {}, {1600, 20}},
      {"no geometry: at the pointer", std::nullopt, QPoint(100, 10), {0, 10}},
      {"empty geometry: at the pointer", QRect(), QPoint(700, 1000), {540, 600}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(panelPosition(c.icon, c.pointer, panel, area), c.at) << c.name;
}

}  // namespace
}  // namespace tovi::ui

int main(int argc, char** argv) {
  // Uses the offscreen platform and software rendering unless the caller set others, so the tests
  // run without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  // Fonts are registered before any QML is built, so text is laid out in the interface's typeface.
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
