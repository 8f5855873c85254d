// The moment screen on an offscreen window over the fake memory: what it shows, selecting the
// picture's text with the mouse and copying it, the actions, and a screenshot of each state.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include <asio/io_context.hpp>

#include "fixture_frame.h"
#include "tovi/model/testing/animation_clock.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/moment_view/moment_items.h"
#include "tovi/ui/moment_view/moment_screen.h"

namespace tovi::ui {
namespace {

using model::Moment;
using model::MomentDetail;

class Desktop final : public DesktopActions {
 public:
  void copyText(const QString& text) override { texts.push_back(text); }
  void copyImage(const model::MemoryImage&) override {}
  void openUrl(const QUrl& url) override { opened.push_back(url); }
  void launchApplication(const QString& id) override { launched.push_back(id); }
  std::vector<QString> texts;
  std::vector<QUrl> opened;
  std::vector<QString> launched;
};

QDateTime at(int h, int mi, int s = 0) {
  return QDateTime(QDate(2025, 3, 12), QTime(h, mi, s), QTimeZone::systemTimeZone());
}

Moment page(std::int64_t id, QDateTime when) {
  return Moment{id, std::move(when), model::AppRef("firefox-esr", "Firefox ESR"),
                QStringLiteral("<b>Harbour</b> survey — Firefox ESR"),
                QUrl(QStringLiteral("https://notes.example.org/harbour"))};
}

class MomentScreenTest : public ::testing::Test {
 protected:
  asio::io_context io;
  // The screen's QML animations run on this clock, moved by settle().
  runtime::ManualClock animationTime;
  model::testing::ClockAnimationDriver animations{animationTime};
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();
  int closes = 0;
  std::vector<QDateTime> timelines;
  std::unique_ptr<QQuickView> view;
  MomentScreen* screen = nullptr;
  QQuickItem* item = nullptr;

  void open(const Moment& m, QStringList terms = {}) {
    view = std::make_unique<QQuickView>();
    view->setColor(QColor(14, 14, 15));
    auto* host = new QQuickItem();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setContent(QUrl(), nullptr, host);
    view->resize(1280, 760);
    host->setSize(QSizeF(1280, 760));
    MomentScreen::Callbacks callbacks;
    callbacks.close = [this] { ++closes; };
    callbacks.openTimeline = [this](const QDateTime& d) { timelines.push_back(d); };
    screen = new MomentScreen(
        memory, m, std::move(terms), io.get_executor(), desktop, [] { return at(15, 0); },
        callbacks);
    item = screen->createItem(view->engine(), host);
    ASSERT_NE(item, nullptr);
    item->setParentItem(host);
    item->setSize(QSizeF(1280, 760));
    view->show();
    poll();
    settle();
  }
  // Runs the animations under way to their end: the arrival, a fade.
  void settle() {
    for (int i = 0; i < 60; ++i) {
      animationTime.advance(std::chrono::milliseconds(17));
      poll();
    }
  }
  void TearDown() override {
    view.reset();
    for (std::size_t i = 0; i < memory->momentCalls.count(); ++i)
      if (memory->momentCalls.isPending(i))
        memory->momentCalls.fail(i, std::runtime_error("test over"));
    for (std::size_t i = 0; i < memory->imageCalls.count(); ++i)
      if (memory->imageCalls.isPending(i))
        memory->imageCalls.fail(i, std::runtime_error("test over"));
    poll();
  }
  void poll() {
    for (int i = 0; i < 3; ++i) {
      io.restart();
      io.poll();
      QCoreApplication::processEvents();
    }
  }
  // Answers the open detail request, the picture and every thumbnail.
  void answer(const MomentDetail& detail, bool picture = true) {
    ASSERT_GE(memory->momentCalls.count(), 1u);
    memory->momentCalls.resolve(memory->momentCalls.count() - 1, detail);
    poll();
    for (int round = 0; round < 8; ++round)
      for (std::size_t i = 0; i < memory->imageCalls.count(); ++i)
        if (memory->imageCalls.isPending(i)) {
          const auto [id, size] = memory->imageCalls.arguments(i);
          if (!picture && size == MomentModel::imageMaxSizePixels)
            memory->imageCalls.fail(i, std::runtime_error("no picture"));
          else
            memory->imageCalls.resolve(i, fixture::memoryImage());
          poll();
        }
  }
  MomentDetail detail(const Moment& m, std::vector<model::TextLine> lines) {
    MomentDetail d;
    d.moment = m;
    d.lines = std::move(lines);
    d.visitsToday = 3;
    d.onScreen = model::DateRange(at(14, 20), at(14, 41));
    d.lastOpened = at(9, 5).addDays(-1);
    d.neighbors = {page(40, at(14, 29, 58)), page(42, at(14, 30, 4)), page(39, at(14, 29, 50))};
    return d;
  }
  QQuickItem* find(const char* name) const { return item->findChild<QQuickItem*>(name); }
  // Through the item tree: what the text's loaders made is not among the QObject children.
  static QQuickItem* findIn(QQuickItem* at, const QString& name) {
    if (at->objectName() == name) return at;
    for (QQuickItem* child : at->childItems())
      if (QQuickItem* found = findIn(child, name)) return found;
    return nullptr;
  }
  void shoot(const QString& name) {
    settle();
    const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    view->grabWindow().save(dir + QLatin1Char('/') + name);
  }
  // A point of the picture item at a fraction of the fixture frame.
  QPoint onPicture(double px, double py) const {
    auto* picture = qobject_cast<MomentPicture*>(find("momentPicture"));
    const QRectF fitted = picture->fitted();
    const QPointF local(fitted.x() + px / fixture::frameWidth * fitted.width(),
                        fitted.y() + py / fixture::frameHeight * fitted.height());
    return picture->mapToScene(local).toPoint();
  }
};

TEST_F(MomentScreenTest, ShowsTheMomentItsTextAndNeighbours) {
  const Moment m = page(41, at(14, 30, 0));
  open(m, {QStringLiteral("tide")});
  ASSERT_EQ(memory->momentCalls.count(), 1u);
  EXPECT_FALSE(screen->hasPicture());
  EXPECT_TRUE(find("placeholderMark")->isVisible());
  answer(detail(m, fixture::lines()));

  EXPECT_TRUE(screen->hasPicture());
  EXPECT_EQ(screen->clockText(), "14:30:00");
  EXPECT_EQ(screen->dayText(), "Wednesday, 12 Mar");
  // Recorded text is shown as it stands: the title's markup is text, not formatting.
  auto* title = find("titleText");
  EXPECT_EQ(title->property("text").toString(), "<b>Harbour</b> survey");
  EXPECT_EQ(title->property("textFormat").toInt(), Qt::PlainText);
  EXPECT_EQ(screen->hostText(), "notes.example.org");
  EXPECT_TRUE(find("hostText")->isVisible());
  EXPECT_EQ(screen->onScreenText(), "14:20 to 14:41");
  EXPECT_EQ(screen->visitsTodayText(), "3");
  EXPECT_EQ(screen->lastOpenedText(), "Yesterday 09:05");
  EXPECT_EQ(screen->primaryActionTitle(), "Open page");
  // The three figures stand one under the other.
  std::vector<double> rows;
  for (QQuickItem* row : find("inspectorFigures")->childItems())
    if (row->height() > 0) rows.push_back(row->y());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_LT(rows[0], rows[1]);
  EXPECT_LT(rows[1], rows[2]);

  // Heading, two paragraphs and the menu as chips; the term is marked in the first column.
  const QVariantList blocks = screen->blocks();
  ASSERT_EQ(blocks.size(), 4);
  EXPECT_EQ(blocks[2].toMap()["kind"], "items");
  EXPECT_TRUE(blocks[1].toMap()["html"].toString().contains(">tide</span>"));
  EXPECT_EQ(screen->marks(QRectF(0, 0, 1600, 900)).size(), 1u);

  // The filmstrip: by capture time, the current one among them.
  const QVariantList strip = screen->filmstrip();
  ASSERT_EQ(strip.size(), 4);
  EXPECT_EQ(strip[0].toMap()["momentId"].toLongLong(), 39);
  EXPECT_EQ(strip[2].toMap()["momentId"].toLongLong(), 41);
  EXPECT_EQ(screen->filmstripCurrent(), 2);
  EXPECT_EQ(strip[1].toMap()["help"], "Today 14:29");
  EXPECT_TRUE(screen->canGoPrevious());
  EXPECT_TRUE(screen->canGoNext());
  shoot(QStringLiteral("moment-with-text.png"));

  // Stepping on: the new moment loads; its picture is the neighbour's thumbnail meanwhile.
  screen->goNext();
  poll();
  EXPECT_EQ(screen->model().currentMoment().id, 42);
  EXPECT_EQ(memory->momentCalls.count(), 2u);
  EXPECT_TRUE(screen->hasPicture());
  EXPECT_FALSE(screen->canGoNext());  // no detail yet

  // "Timeline" passes the capture time of the moment shown; Escape goes back.
  QTest::mouseClick(view.get(), Qt::LeftButton, {},
                    find("timelineButton")->mapToScene(QPointF(10, 10)).toPoint());
  poll();
  ASSERT_EQ(timelines.size(), 1u);
  EXPECT_EQ(timelines[0], at(14, 30, 4));
  QTest::keyClick(view.get(), Qt::Key_Escape);
  poll();
  EXPECT_EQ(closes, 1);
}

TEST_F(MomentScreenTest, MouseSelectsThePictureTextInReadingOrderAndCtrlCCopiesIt) {
  const Moment m = page(41, at(14, 30, 0));
  open(m);
  answer(detail(m, fixture::lines()));
  // From "lower" in the left column to the middle of "wall were counted" in the right one.
  QTest::mousePress(view.get(), Qt::LeftButton, {}, onPicture(125, 275));
  QTest::mouseMove(view.get(), onPicture(600, 200));
  QTest::mouseMove(view.get(), onPicture(1000, 235));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, onPicture(1000, 235));
  poll();
  QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
  poll();
  ASSERT_EQ(desktop->texts.size(), 1u);
  EXPECT_EQ(desktop->texts[0],
            "lower steps before we could\nmeasure them.\nArchive\nExport\nShare\n"
            "Boats moored along the east\nwall w");

  // A double click takes a word, a third click its line.
  const QPoint word = onPicture(890 + 560.0 * 11 / 27, 195);  // in "moored"
  QTest::mouseDClick(view.get(), Qt::LeftButton, {}, word);
  poll();
  auto* picture = qobject_cast<MomentPicture*>(find("momentPicture"));
  EXPECT_EQ(picture->selectedText(), "moored");
  QTest::mousePress(view.get(), Qt::LeftButton, {}, word);
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, word);
  poll();
  EXPECT_EQ(picture->selectedText(), "Boats moored along the east");
  QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
  poll();
  EXPECT_EQ(desktop->texts.back(), "Boats moored along the east");

  // A press beside the text clears the selection, and Ctrl+C then leaves the clipboard alone.
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, onPicture(1500, 850));
  poll();
  QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
  poll();
  EXPECT_EQ(desktop->texts.size(), 2u);

  // "Copy text" copies the whole text in reading order; "Open page" opens the address.
  QTest::mouseClick(view.get(), Qt::LeftButton, {},
                    find("copyTextAction")->mapToScene(QPointF(20, 10)).toPoint());
  QTest::mouseClick(view.get(), Qt::LeftButton, {},
                    find("primaryAction")->mapToScene(QPointF(20, 10)).toPoint());
  poll();
  ASSERT_EQ(desktop->texts.size(), 3u);
  EXPECT_TRUE(desktop->texts.back().startsWith("Field notes from the harbour survey\nThe tide"));
  EXPECT_EQ(desktop->opened,
            std::vector<QUrl>{QUrl(QStringLiteral("https://notes.example.org/harbour"))});
}

TEST_F(MomentScreenTest, WithoutTextAndWithTheTextExpanded) {
  Moment m = page(41, at(14, 30, 0));
  m.url.reset();
  m.windowTitle = QStringLiteral("Firefox ESR");
  open(m);
  answer(detail(m, {}));
  EXPECT_TRUE(find("noText")->isVisible());
  EXPECT_FALSE(find("expandButton")->isVisible());
  EXPECT_EQ(screen->titleText(), "Firefox ESR");  // a title that is only the name
  EXPECT_FALSE(find("hostText")->isVisible());
  EXPECT_EQ(screen->primaryActionTitle(), "Open in Firefox ESR");
  shoot(QStringLiteral("moment-without-text.png"));

  open(page(41, at(14, 30, 0)), {QStringLiteral("boats")});
  answer(detail(page(41, at(14, 30, 0)), fixture::lines()));
  EXPECT_TRUE(find("expandButton")->isVisible());
  QTest::mouseClick(view.get(), Qt::LeftButton, {},
                    find("expandButton")->mapToScene(QPointF(11, 11)).toPoint());
  poll();
  EXPECT_TRUE(screen->textExpanded());
  shoot(QStringLiteral("moment-inspector-expanded.png"));
  EXPECT_FALSE(find("inspectorDetails")->isVisible());
}

// The text view: paragraph lines 3 pt apart, an entry title too long for its row ended with "…"
// (its value whole), and expanding the text folds the details away without a jump.
TEST_F(MomentScreenTest, TextViewSpacesLinesEndsLongTitlesAndExpandsSmoothly) {
  const Moment m = page(41, at(14, 30, 0));
  open(m, {QStringLiteral("harbour")});
  std::vector<model::TextLine> lines = fixture::lines();
  const auto L = [](const char* text, double x, double y) {
    return model::TextLine{QString::fromUtf8(text), QRectF(x, y, 0.1, 0.02)};
  };
  lines.push_back(L("Harbour maintenance contract for the eastern and western quays", 0.10, 0.80));
  lines.push_back(L("1,240", 0.30, 0.80));
  lines.push_back(L("Dredging", 0.10, 0.83));
  lines.push_back(L("310", 0.30, 0.83));
  lines.push_back(L("Lighting", 0.10, 0.86));
  lines.push_back(L("95", 0.30, 0.86));
  answer(detail(m, lines));
  QTest::qWait(100);  // the blocks are built over the next frames
  poll();

  // The running text of the first column: the paragraph of most lines.
  QQuickItem* paragraph = nullptr;
  std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
    if (at->objectName() == QStringLiteral("paragraph") &&
        (!paragraph ||
         at->property("lineCount").toInt() > paragraph->property("lineCount").toInt()))
      paragraph = at;
    for (QQuickItem* child : at->childItems()) visit(child);
  };
  visit(item);
  ASSERT_NE(paragraph, nullptr);
  QFont body(look::Typography::family());
  body.setPixelSize(13);
  // The pitch from the first line to the second: the lines' own height and 3 pt.
  const int second = static_cast<int>(std::strlen("The tide came in early on the")) + 1;
  QRectF first;
  QRectF next;
  QMetaObject::invokeMethod(paragraph, "positionToRectangle", Q_RETURN_ARG(QRectF, first),
                            Q_ARG(int, 0));
  QMetaObject::invokeMethod(paragraph, "positionToRectangle", Q_RETURN_ARG(QRectF, next),
                            Q_ARG(int, second));
  EXPECT_NEAR(next.y() - first.y(), std::ceil(QFontMetricsF(body).height()) + 3.0, 1.0);

  QQuickItem* title = findIn(item, QStringLiteral("entryTitle"));
  ASSERT_NE(title, nullptr);
  QString shown;
  QMetaObject::invokeMethod(title, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                            Q_ARG(int, title->property("length").toInt()));
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Harbour"))) << shown.toStdString();
  EXPECT_LE(title->property("contentWidth").toDouble(), title->width() + 1);
  // The searched word is still marked.
  EXPECT_TRUE(title->property("text").toString().contains(QStringLiteral("background-color")));

  // Expanding: the text's top rises through the details' place, never jumping there at once.
  QQuickItem* text = find("momentText");
  ASSERT_NE(text, nullptr);
  const double before = text->mapToScene(QPointF()).y();
  std::set<int> tops;
  screen->toggleTextExpanded();
  for (int i = 0; i < 40; ++i) {
    // The clock moves the animation; the wall's few milliseconds let the window lay it out.
    animationTime.advance(std::chrono::milliseconds(10));
    QTest::qWait(10);
    tops.insert(qRound(text->mapToScene(QPointF()).y()));
  }
  const double after = text->mapToScene(QPointF()).y();
  EXPECT_LT(after, before - 50);
  int between = 0;
  for (const int top : tops) between += top < qRound(before) - 2 && top > qRound(after) + 2;
  EXPECT_GE(between, 2);
  shoot(QStringLiteral("moment-text-expanded.png"));
}

TEST_F(MomentScreenTest, ThePickedDateSheetSetsAReminderAtThePickedTime) {
  const Moment m = page(41, at(14, 30, 0));
  open(m);
  answer(detail(m, fixture::lines()));
  auto* sheet = item->findChild<QObject*>("reminderPicker");
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->property("visible").toBool());
  screen->setReminderPickerPresented(true);
  poll();
  EXPECT_TRUE(sheet->property("visible").toBool());
  // The sheet opens on the date the model was built with: an hour after it.
  auto* picker = item->findChild<QQuickItem*>("reminderDatePicker");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->property("date").toDateTime(), at(16, 0));
  // A time that has passed is refused with its reason; the sheet stays.
  QQuickItem* set = item->findChild<QQuickItem*>("setReminder");
  ASSERT_NE(set, nullptr);
  screen->setReminderDate(at(14, 0));
  poll();
  QTest::mouseClick(set->window(), Qt::LeftButton, {},
                    set->mapToScene(QPointF(set->width() / 2, set->height() / 2)).toPoint());
  poll();
  EXPECT_TRUE(screen->reminderPickerPresented());
  EXPECT_EQ(memory->addReminderCalls.count(), 0u);
  EXPECT_TRUE(item->findChild<QQuickItem*>("reminderProblem")->isVisible());
  shoot(QStringLiteral("moment-reminder-refused.png"));
  screen->setReminderDate(at(18, 45).addDays(2));
  poll();
  EXPECT_FALSE(item->findChild<QQuickItem*>("reminderProblem")->isVisible());
  EXPECT_EQ(picker->property("date").toDateTime(), at(18, 45).addDays(2));
  shoot(QStringLiteral("moment-reminder-sheet.png"));
  QTest::mouseClick(set->window(), Qt::LeftButton, {},
                    set->mapToScene(QPointF(set->width() / 2, set->height() / 2)).toPoint());
  poll();
  EXPECT_FALSE(screen->reminderPickerPresented());
  ASSERT_EQ(memory->addReminderCalls.count(), 1u);
  const auto [id, due, note] = memory->addReminderCalls.arguments(0);
  EXPECT_EQ(id, 41);
  EXPECT_EQ(due, at(18, 45).addDays(2));
  EXPECT_EQ(note, "<b>Harbour</b> survey — Firefox ESR");
  memory->addReminderCalls.resolve(0);
  poll();
}

TEST_F(MomentScreenTest, FilmstripShowsTheCurrentMomentOnceAheadOfItsTwin) {
  const Moment m = page(41, at(14, 30, 0));
  open(m);
  EXPECT_EQ(screen->filmstrip().size(), 1);  // the current moment alone until the detail loads
  MomentDetail d = detail(m, {});
  // Given out of order, with the current moment itself and one captured at the same instant.
  d.neighbors = {page(44, at(14, 31)), page(43, at(14, 30, 0)), m, page(38, at(14, 29))};
  answer(d);
  std::vector<qint64> ids;
  for (const QVariant& tile : screen->filmstrip())
    ids.push_back(tile.toMap()["momentId"].toLongLong());
  EXPECT_EQ(ids, (std::vector<qint64>{38, 41, 43, 44}));
  EXPECT_EQ(screen->filmstripCurrent(), 1);
  // Clicking the current tile loads nothing; another tile switches to it.
  screen->selectFilmstrip(1);
  poll();
  EXPECT_EQ(memory->momentCalls.count(), 1u);
  screen->selectFilmstrip(3);
  poll();
  EXPECT_EQ(screen->model().currentMoment().id, 44);
  EXPECT_EQ(memory->momentCalls.count(), 2u);
}

TEST_F(MomentScreenTest, LoadingStoppedWhenTheScreenGoesAwayDropsItsResultAndStartsAgain) {
  const Moment m = page(41, at(14, 30, 0));
  open(m);
  screen->stop();
  memory->momentCalls.resolve(0, detail(m, fixture::lines()));
  poll();
  EXPECT_FALSE(screen->hasDetail());
  EXPECT_EQ(memory->imageCalls.count(), 0u);
  screen->start();  // shown again: a new load
  poll();
  ASSERT_EQ(memory->momentCalls.count(), 2u);
  answer(detail(m, fixture::lines()));
  EXPECT_TRUE(screen->hasDetail());
  EXPECT_TRUE(screen->hasPicture());
}

// The filmstrip paints the memory's own pixels: no copy of a picture per repaint; and a buffer
// too short for its rows is never read.
TEST_F(MomentScreenTest, ThumbnailsShareTheMemorysPixelsAndRefuseShortBuffers) {
  const Moment m = page(41, at(14, 30, 0));
  open(m);
  answer(detail(m, {}));
  const auto& images = screen->model().neighborImages();
  ASSERT_TRUE(images.contains(40));
  const QImage thumbnail = screen->thumbnail(40);
  ASSERT_FALSE(thumbnail.isNull());
  EXPECT_EQ(static_cast<const void*>(thumbnail.constBits()),
            static_cast<const void*>(images.at(40).pixels.constData()));
  EXPECT_EQ(static_cast<const void*>(screen->picture().constBits()),
            static_cast<const void*>(screen->model().image()->pixels.constData()));

  open(page(50, at(14, 30, 0)));
  memory->momentCalls.resolve(memory->momentCalls.count() - 1, detail(page(50, at(14, 30, 0)), {}));
  poll();
  model::MemoryImage shortBuffer = fixture::memoryImage();
  shortBuffer.pixels.truncate(shortBuffer.pixels.size() - 1);
  for (std::size_t i = 0; i < memory->imageCalls.count(); ++i)
    if (memory->imageCalls.isPending(i)) {
      memory->imageCalls.resolve(i, shortBuffer);
      poll();
    }
  EXPECT_FALSE(screen->hasPicture());
  EXPECT_TRUE(screen->thumbnail(40).isNull());
  shoot(QStringLiteral("moment-short-buffers.png"));  // painted without reading past the end
}

// Under another screen (the search over it, say) the moment stops loading; shown again it loads
// what was left, and a load that had finished is not asked for again.
TEST_F(MomentScreenTest, LoadingFollowsTheScreensVisibility) {
  const Moment m = page(41, at(14, 30, 0));
  open(m);
  ASSERT_EQ(memory->momentCalls.count(), 1u);
  item->setVisible(false);
  poll();
  memory->momentCalls.resolve(0, detail(m, fixture::lines()));
  poll();
  EXPECT_FALSE(screen->hasDetail());
  EXPECT_EQ(memory->imageCalls.count(), 0u);

  item->setVisible(true);
  poll();
  ASSERT_EQ(memory->momentCalls.count(), 2u);
  answer(detail(m, fixture::lines()));
  EXPECT_TRUE(screen->hasDetail());
  EXPECT_TRUE(screen->hasPicture());
  const std::size_t images = memory->imageCalls.count();

  item->setVisible(false);
  poll();
  item->setVisible(true);
  poll();
  EXPECT_EQ(memory->momentCalls.count(), 2u);
  EXPECT_EQ(memory->imageCalls.count(), images);
  EXPECT_TRUE(screen->hasPicture());

  // A switch to a neighbour cut short by hiding is finished once shown again.
  screen->selectFilmstrip(0);
  poll();
  ASSERT_EQ(memory->momentCalls.count(), 3u);
  const std::int64_t neighbour = screen->model().currentMoment().id;
  item->setVisible(false);
  poll();
  item->setVisible(true);
  poll();
  ASSERT_EQ(memory->momentCalls.count(), 4u);
  EXPECT_EQ(std::get<0>(memory->momentCalls.arguments(3)), neighbour);
}

// A screen dropped before its loading began asks the memory for nothing, and nothing runs on
// what it left behind (the overlay builds a screen and drops it at once when it readies itself).
TEST_F(MomentScreenTest, AScreenDroppedBeforeItsLoadBeganAsksNothing) {
  view = std::make_unique<QQuickView>();
  auto* host = new QQuickItem();
  view->setContent(QUrl(), nullptr, host);
  screen = new MomentScreen(memory, page(3, at(14, 0)), {}, io.get_executor(), desktop,
                            [] { return at(15, 0); }, {});
  item = screen->createItem(view->engine(), host);
  ASSERT_NE(item, nullptr);
  delete item;  // and the screen with it
  poll();
  EXPECT_EQ(memory->momentCalls.count(), 0u);
}

TEST_F(MomentScreenTest, APictureThatNeverArrivesKeepsThePlaceholder) {
  const Moment m = page(41, at(14, 30, 0));
  open(m);
  answer(detail(m, fixture::lines()), false);
  EXPECT_FALSE(screen->hasPicture());
  EXPECT_TRUE(find("placeholderMark")->isVisible());
  // The neighbours' thumbnails were still asked for.
  EXPECT_EQ(memory->imageCalls.count(), 4u);
}

}  // namespace
}  // namespace tovi::ui

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  qputenv("TZ", "Europe/Berlin");
  QGuiApplication app(argc, argv);
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
