// The search screen on an offscreen window over the fake memory: recent moments, typing, the
// debounced search, cards with thumbnails and marks, the keys, the filters and both surfaces,
// with a screenshot of each state.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <asio/io_context.hpp>

#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/model/testing/pictures.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/search_view/search_screen.h"
#include "tovi/ui/search_view/search_thumbnail.h"

namespace tovi::ui {
namespace {

using model::AppRef;
using model::DateRange;
using model::SearchHit;
using model::TimelineTrack;
using model::TrackFrame;
using model::TrackSegment;
using namespace std::chrono_literals;

// A fixed local time used as the screen's clock and for every captured time, so the titles and
// ranges do not depend on when the test runs.
QDateTime now() {
  return QDateTime(QDate(2025, 3, 12), QTime(15, 20), QTimeZone::systemTimeZone());
}

const AppRef terminal("org.gnome.Terminal", "Terminal");
const AppRef browser("firefox-esr", "Firefox");

// Odd ids are Terminal moments with a window title, and even ids are Firefox moments without one.
// Each id is 600 s older than the one before, so hit 1 is the newest.
SearchHit hit(std::int64_t id, const QString& line) {
  model::Moment m;
  m.id = id;
  m.capturedAt = now().addSecs(-600 * id);
  m.app = id % 2 ? terminal : browser;
  m.windowTitle = id % 2 ? QStringLiteral("Invoices - Terminal") : std::optional<QString>();
  return SearchHit{
      m, {model::TextLine{line, QRectF(0.1, 0.2, 0.3, 0.04)}}, m.capturedAt, m.capturedAt};
}

// Two runs of the last day: a terminal, then a browser page.
TimelineTrack recentTrack(const DateRange& range) {
  std::vector<TrackFrame> frames;
  for (int i = 0; i < 4; ++i)
    frames.push_back({100 + i, now().addSecs(-3600 + 60 * i), 0.1, i / 2});
  std::vector<TrackSegment> segments{{0,
                                      terminal,
                                      std::nullopt,
                                      QStringLiteral("notes - Terminal"),
                                      {0, 1},
                                      {frames[0].capturedAt, frames[1].capturedAt},
                                      false},
                                     {1,
                                      browser,
                                      QStringLiteral("example.org"),
                                      QStringLiteral("Example Domain"),
                                      {2, 3},
                                      {frames[2].capturedAt, frames[3].capturedAt},
                                      false}};
  return TimelineTrack(range, std::move(frames), std::move(segments));
}

class SearchScreenTest : public ::testing::Test {
 protected:
  asio::io_context io;
  runtime::ManualClock clock;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  // Each openMoment callback, with the moment and the search terms, in call order.
  std::vector<std::pair<model::Moment, QStringList>> opened;
  int closes = 0;
  std::unique_ptr<QQuickView> view;
  // A QPointer, so it reads as null rather than dangling if the screen is destroyed.
  QPointer<SearchScreen> screen;
  QQuickItem* item = nullptr;

  // Every test starts on the panel surface; a test that needs another surface calls make again.
  void SetUp() override { make(SearchSurface::panel); }
  void TearDown() override {
    // The window goes first, then a poll runs the work its teardown queued while io and the fake
    // memory still exist.
    view.reset();
    poll();
  }

  void make(SearchSurface surface) {
    view = std::make_unique<QQuickView>();
    view->setColor(QColor(40, 44, 52));
    auto* host = new QQuickItem();
    // The host item becomes the window's root, and the screen's item is placed under it.
    view->setContent(QUrl(), nullptr, host);
    view->resize(1080, 720);
    host->setSize(QSizeF(1080, 720));
    SearchScreen::Callbacks callbacks;
    callbacks.openMoment = [this](const model::Moment& m, const QStringList& terms) {
      opened.emplace_back(m, terms);
    };
    callbacks.close = [this] { ++closes; };
    // The last argument is the screen's notion of now, pinned to now() above.
    screen = new SearchScreen(memory, QString(), surface, io.get_executor(), clock, callbacks,
                              [] { return now(); });
    view->show();
    view->requestActivate();
    item = screen->createItem(view->engine(), host);
    ASSERT_NE(item, nullptr);
    item->setParentItem(host);
    item->setSize(QSizeF(1080, 720));
    // Key clicks go to the active window, so the tests need the window active before they type.
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    poll();
  }

  void poll() {
    // Three rounds, because asio handlers can post Qt events and those can post more asio work.
    // restart is needed because a poll that runs out of work leaves the io_context stopped.
    for (int i = 0; i < 3; ++i) {
      io.restart();
      io.poll();
      QCoreApplication::processEvents();
    }
  }
  void advance(std::chrono::milliseconds d) {
    // The poll before the clock moves lets queued work start its waits. The poll after runs what
    // came due.
    poll();
    clock.advance(d);
    poll();
  }
  // Answers the first requests: the choices (two applications) and the recent moments.
  void answerStart(bool withRecent = true) {
    ASSERT_GE(memory->activityCalls.count(), 1u);
    model::ActivityReport report;
    report.apps = {model::AppTotal{terminal, 60}, model::AppTotal{browser, 30}};
    memory->activityCalls.resolve(0, report);
    ASSERT_GE(memory->timelineTrackCalls.count(), 1u);
    // The track is built for the range the screen asked for, so its frames fall inside the
    // request.
    const DateRange range = std::get<0>(memory->timelineTrackCalls.arguments(0));
    memory->timelineTrackCalls.resolve(
        0, withRecent ? recentTrack(range) : TimelineTrack(range, {}, {}));
    poll();
  }
  void answerPictures() {
    poll();
    for (std::size_t i = 0; i < memory->imageCalls.count(); ++i)
      if (memory->imageCalls.isPending(i))
        memory->imageCalls.resolve(i, model::testing::plainPicture(
                                          1280, 720, qRgb(30 + 20 * static_cast<int>(i), 60, 90)));
    poll();
    // Painted items repaint on the next frame.
    QTest::qWait(50);
  }
  // Through the item tree: the grid's cards are its content's children, not QObject children.
  static QQuickItem* findIn(QQuickItem* at, const QString& name) {
    // Depth first in tree order, returning the first item with the name.
    if (at->objectName() == name) return at;
    for (QQuickItem* child : at->childItems())
      if (QQuickItem* found = findIn(child, name)) return found;
    return nullptr;
  }
  // Searches only under the screen's item, not the whole window.
  QQuickItem* find(const char* name) const { return findIn(item, QString::fromLatin1(name)); }
  void shoot(const QString& name) {
    const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    QTest::qWait(800);  // the entrance
    // The whole window is saved, background included, under the build's screenshot directory.
    view->grabWindow().save(dir + QLatin1Char('/') + name);
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(view.get(), k, mods);
    poll();
  }
  void type(const QString& text) {
    // Each character is sent as its Latin-1 key, which covers the ASCII queries used here.
    for (const QChar c : text) QTest::keyClick(view.get(), c.toLatin1());
    poll();
  }
};

TEST_F(SearchScreenTest, RecentMomentsThenTypedSearchWithMarkedCardsAndKeys) {
  answerStart();
  // The recent track has two segments, so the grid shows two recent cards.
  EXPECT_EQ(screen->gridContent(), QStringLiteral("recent"));
  EXPECT_EQ(screen->cards()->rowCount(), 2);
  EXPECT_TRUE(find("recentHeading")->isVisible());
  answerPictures();
  shoot(QStringLiteral("search-recent.png"));

  // The field has the focus: typing reaches the query, and one search runs after the pause.
  type(QStringLiteral("invoice"));
  EXPECT_EQ(screen->query(), QStringLiteral("invoice"));
  // As soon as the query is non-empty the grid switches to results, and it stays empty until the
  // search answers.
  EXPECT_EQ(screen->gridContent(), QStringLiteral("results"));  // pending: an empty grid
  EXPECT_EQ(screen->cards()->rowCount(), 0);
  // The search waits for 150 ms of quiet: at 149 ms no call has gone out, and 1 ms more sends
  // exactly one.
  advance(149ms);
  EXPECT_EQ(memory->searchCalls.count(), 0u);
  advance(1ms);
  ASSERT_EQ(memory->searchCalls.count(), 1u);
  EXPECT_EQ(std::get<0>(memory->searchCalls.arguments(0)).text, QStringLiteral("invoice"));
  memory->searchCalls.resolve(
      0, std::vector<SearchHit>{
             hit(1, QStringLiteral("<b>Invoice</b> 42 due Friday")),
             hit(2, QStringLiteral("Pay the invoice")),
             hit(3, QStringLiteral("The invoice archive keeps every paid and unpaid invoice of "
                                   "the last seven years, sorted by client and "
                                   "by the month it was sent, with notes")),
             hit(4, QStringLiteral("old INVOICE"))});
  poll();
  ASSERT_EQ(screen->cards()->rowCount(), 4);
  EXPECT_EQ(screen->selectedIndex(), 0);
  const QModelIndex first = screen->cards()->index(0, 0);
  const QString marked = first.data(SearchCardList::markedCaptionRole).toString();
  // Markup in the matched text is escaped, and the match marks are added as spans, so the hit's
  // own <b> never reaches the caption as a tag.
  EXPECT_TRUE(marked.contains(QStringLiteral("&lt;b&gt;<span"))) << marked.toStdString();
  EXPECT_FALSE(marked.contains(QStringLiteral("<b>")));
  // Hit 1's window title "Invoices - Terminal" shows as "Invoices"; hit 2 has no title and shows
  // its application's name.
  EXPECT_EQ(first.data(SearchCardList::titleRole).toString(), QStringLiteral("Invoices"));
  EXPECT_EQ(screen->cards()->index(1, 0).data(SearchCardList::titleRole).toString(),
            QStringLiteral("Firefox"));  // no window title: the application's name

  answerPictures();
  auto* thumbnail = qobject_cast<SearchThumbnail*>(find("thumbnail"));
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_TRUE(thumbnail->hasPicture());
  shoot(QStringLiteral("search-results.png"));

  // Arrows move through the three columns (the field's cursor does not move), Return opens.
  key(Qt::Key_Right);
  // Four cards in three columns: Right goes from 0 to 1. Down from 1 would be 4, past the last
  // card, so it lands on 3. Up from 3, with Shift held, goes back a row to 0.
  EXPECT_EQ(screen->selectedIndex(), 1);
  key(Qt::Key_Down);
  EXPECT_EQ(screen->selectedIndex(), 3);
  key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(screen->selectedIndex(), 0);
  key(Qt::Key_Return);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first.id, 1);
  // The terms passed on are the query's words, here the single word typed.
  EXPECT_EQ(opened[0].second, QStringList{QStringLiteral("invoice")});

  // Ctrl+A reaches the field; Escape clears, the next Escape closes.
  key(Qt::Key_A, Qt::ControlModifier);
  // Ctrl+A is left to the field, so the query stays as it is.
  EXPECT_EQ(screen->query(), QStringLiteral("invoice"));
  key(Qt::Key_Escape);
  // The first Escape only clears the query and brings back the recent moments. Only an Escape on
  // an empty query calls close.
  EXPECT_EQ(screen->query(), QString());
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(screen->gridContent(), QStringLiteral("recent"));
  key(Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
}

TEST_F(SearchScreenTest, ASearchWithoutHitsSaysSoAndFiltersRestartIt) {
  // Until the choices are in, the application menu holds only "Any app", without a divider.
  EXPECT_EQ(find("appMenu")->property("entries").toList().size(), 1);
  answerStart(false);
  const QVariantList entries = find("appMenu")->property("entries").toList();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_FALSE(entries[0].toMap()[QStringLiteral("divider")].toBool());
  EXPECT_TRUE(entries[1].toMap()[QStringLiteral("divider")].toBool());
  EXPECT_EQ(find("timeMenu")->property("entries").toList().size(), 5);
  // No recent moments and no query give the "nothing" state, and the recent heading is hidden.
  EXPECT_EQ(screen->gridContent(), QStringLiteral("nothing"));
  EXPECT_FALSE(find("recentHeading")->isVisible());
  shoot(QStringLiteral("search-empty.png"));

  type(QStringLiteral("zebra"));
  advance(150ms);
  ASSERT_EQ(memory->searchCalls.count(), 1u);
  memory->searchCalls.resolve(0, std::vector<SearchHit>{});
  poll();
  // An answered search with no hits is told apart from one still pending, which shows as
  // "results".
  EXPECT_EQ(screen->gridContent(), QStringLiteral("noMatches"));
  EXPECT_TRUE(find("noMatches")->isVisible());
  shoot(QStringLiteral("search-no-matches.png"));

  // The choices are sorted; choosing one searches again, for that application.
  const QVariantList choices = screen->appChoices();
  ASSERT_EQ(choices.size(), 2);
  // Terminal comes first in the report with the larger total, yet Firefox is first here, so the
  // choices are ordered by name.
  EXPECT_EQ(choices[0].toMap()[QStringLiteral("name")], QStringLiteral("Firefox"));
  screen->chooseApp(0);
  EXPECT_EQ(screen->appFilterTitle(), QStringLiteral("Firefox"));
  // Choosing an application with a query set starts a new debounced search at once, and the grid
  // shows pending results meanwhile.
  EXPECT_EQ(screen->gridContent(), QStringLiteral("results"));
  advance(150ms);
  ASSERT_EQ(memory->searchCalls.count(), 2u);
  EXPECT_EQ(std::get<0>(memory->searchCalls.arguments(1)).app, browser);
  screen->chooseApp(0);  // the same choice again: nothing new
  screen->chooseTime(2);
  EXPECT_EQ(screen->timeFilterTitle(), QStringLiteral("Yesterday"));
  advance(150ms);
  // Three calls in all: choosing the same application again sent none, and only the time choice
  // sent a new search.
  EXPECT_EQ(memory->searchCalls.count(), 3u);
  // Index -1 clears the application filter.
  screen->chooseApp(-1);
  EXPECT_EQ(screen->appFilterTitle(), QStringLiteral("Any app"));
}

// A screen pushed over the search in the same window (the moment) gets the keys: Escape there
// must not clear the hidden search, nor Return open its hit again.
TEST_F(SearchScreenTest, AHiddenScreenLeavesTheKeysToTheScreenOverIt) {
  answerStart();
  type(QStringLiteral("abc"));
  // Hiding the screen's item stands in for a screen pushed over it in the same window.
  item->setVisible(false);
  poll();
  key(Qt::Key_Escape);
  key(Qt::Key_Return);
  EXPECT_EQ(screen->query(), QStringLiteral("abc"));
  EXPECT_TRUE(opened.empty());
  item->setVisible(true);
  poll();
  // Once visible again, the same key reaches the screen and clears the query.
  key(Qt::Key_Escape);
  EXPECT_EQ(screen->query(), QString());
}

TEST_F(SearchScreenTest, TheHostSurfaceDrawsNoPanelAndHidesTheMarkInItsPlace) {
  struct Case {
    SearchSurface surface;
    bool glass;
    double markOpacity;
  };
  for (const Case& c :
       {Case{SearchSurface::panel, true, 1.0}, Case{SearchSurface::host, false, 0.0}}) {
    // The first case uses the panel screen built in SetUp. The host case builds a fresh window and
    // screen.
    if (c.surface != SearchSurface::panel) make(c.surface);
    auto* glass = find("searchGlass");
    ASSERT_NE(glass, nullptr);
    // The glass Loader reports Ready only on the panel surface.
    EXPECT_EQ(glass->property("status").toInt() == 1 /* Loader.Ready */, c.glass);
    auto* mark = find("searchMark");
    EXPECT_EQ(mark->opacity(), c.markOpacity);
    // The field starts after the mark's square and the 12-point gap either way.
    EXPECT_EQ(find("searchField")->x(), 34);
    // The mark's square, where a host lands its own mark: inside the 24-point inset.
    const QRectF bounds = item->property("markBounds").toRectF();
    EXPECT_EQ(bounds.size(), QSizeF(22, 22));
    EXPECT_EQ(bounds.x(), 24);
    EXPECT_GE(bounds.y(), 24);
  }
}

TEST(SearchThumbnailGeometry, FitsThePictureWholeAndMarksItsLines) {
  struct Case {
    const char* name;
    QSizeF picture;
    QRectF area, expected;
  };
  const std::vector<Case> cases{
      {"same shape", {1600, 1000}, {0, 0, 160, 100}, {0, 0, 160, 100}},
      {"wider: bands above and below", {2000, 1000}, {0, 0, 160, 100}, {0, 10, 160, 80}},
      {"taller: bands at the sides", {1000, 1000}, {0, 0, 160, 100}, {30, 0, 100, 100}},
      {"no picture", {0, 0}, {0, 0, 160, 100}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SearchThumbnail::fitted(c.picture, c.area), c.expected) << c.name;

  // A line 10 high grows by 2 on each side, its corners 4 at most; a thin one by the minimum 1.
  EXPECT_EQ(SearchThumbnail::mark(QRectF(0.5, 0.5, 0.25, 0.1), QRectF(0, 10, 160, 100)),
            (SearchThumbnail::Mark{QRectF(78, 58, 44, 14), 4}));
  const auto thin = SearchThumbnail::mark(QRectF(0, 0, 0.5, 0.02), QRectF(0, 0, 100, 100));
  EXPECT_EQ(thin.rect, QRectF(-1, -1, 52, 4));
  EXPECT_DOUBLE_EQ(thin.radius, 1.2);
}

}  // namespace
}  // namespace tovi::ui

int main(int argc, char** argv) {
  // Set before QGuiApplication, which picks the platform and the Quick backend when it is built,
  // so the tests run without a display or a GPU.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  // Registers the staged fonts before any window is made, so text and screenshots use the app's
  // own typefaces.
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
