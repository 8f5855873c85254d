// The timeline on a real X display (Xvfb), driven with xdotool over a synthetic memory that
// answers at once: a frame every 30 s from three days before the opening moment, in applications
// that change every 20 minutes, each frame's picture one flat colour of its own.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <memory>
#include <optional>

#include "tovi/desktop/desktop.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/model/testing/pictures.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/qt_executor.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/timeline_view/timeline_items.h"
#include "tovi/ui/timeline_view/timeline_screen.h"

namespace tovi::ui {
namespace {

using model::DateRange;
using model::TimelineTrack;
using model::TrackFrame;
using model::TrackSegment;

constexpr int width = 1280;
constexpr int height = 800;
constexpr qint64 cadence = 30;       // seconds between frames
constexpr qint64 appSpan = 20 * 60;  // seconds an application stays in front

tovi::desktop::Desktop* desktop = nullptr;

QDateTime opening() {
  return QDateTime(QDate(2025, 3, 12), QTime(12, 0), QTimeZone::systemTimeZone());
}

QRgb colourOf(std::int64_t id) {
  return qRgb(static_cast<int>((id * 37) % 200 + 40), static_cast<int>((id * 91) % 200 + 40),
              static_cast<int>((id * 53) % 200 + 40));
}

// The frames of the synthetic history inside `range`.
// When sparse, only the hour before noon of each day was recorded.
TimelineTrack syntheticTrack(const DateRange& range, bool empty, bool sparse) {
  const qint64 start = opening().addDays(-3).toSecsSinceEpoch();
  const qint64 end = opening().toSecsSinceEpoch();
  const qint64 lower =
      std::max(start, (range.lower.toSecsSinceEpoch() + cadence - 1) / cadence * cadence);
  const qint64 upper = std::min(end, range.upper.toSecsSinceEpoch());
  static const model::AppRef apps[] = {{"org.gnome.TextEditor", "Text Editor"},
                                       {"firefox-esr", "Firefox"},
                                       {"org.gnome.Terminal", "Terminal"}};
  std::vector<TrackFrame> frames;
  std::vector<TrackSegment> segments;
  for (qint64 t = lower; !empty && t <= upper; t += cadence) {
    if (sparse && QDateTime::fromSecsSinceEpoch(t).time().hour() != 11) continue;
    const qint64 run = t / appSpan;
    if (segments.empty() || segments.back().id != run) {
      if (!segments.empty()) segments.back().frames.upper = static_cast<qint64>(frames.size()) - 1;
      TrackSegment segment;
      segment.id = run;
      segment.app = apps[run % 3];
      if (run % 3 == 1) segment.host = QStringLiteral("example.org");
      segment.title = QStringLiteral("Page %1").arg(run);
      segment.frames = {static_cast<qint64>(frames.size()), static_cast<qint64>(frames.size())};
      segment.range = DateRange(QDateTime::fromSecsSinceEpoch(t), QDateTime::fromSecsSinceEpoch(t));
      segments.push_back(segment);
    }
    const auto at = QDateTime::fromSecsSinceEpoch(t);
    frames.push_back({t / cadence, at, 0.1 + 0.05 * static_cast<double>(t / cadence % 17),
                      static_cast<qint64>(segments.size()) - 1});
    segments.back().range.upper = at;
  }
  if (!segments.empty()) segments.back().frames.upper = static_cast<qint64>(frames.size()) - 1;
  for (std::size_t i = 0; i < segments.size(); ++i) segments[i].id = static_cast<qint64>(i);
  return TimelineTrack(range, std::move(frames), std::move(segments));
}

model::MemoryImage pictureOf(std::int64_t id) {
  return model::testing::plainPicture(400, 250, colourOf(id));
}

// Puts the selected picture on the X clipboard, as the application does.
class ClipboardActions final : public DesktopActions {
 public:
  void copyText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
  void copyImage(const model::MemoryImage& image) override {
    QGuiApplication::clipboard()->setImage(
        QImage(reinterpret_cast<const uchar*>(image.pixels.constData()), image.width, image.height,
               image.bytesPerLine, QImage::Format_RGB32)
            .copy());
  }
  void openUrl(const QUrl&) override {}
  void launchApplication(const QString&) override {}
};

class TimelineDesktopTest : public ::testing::Test {
 protected:
  runtime::QtContext mainThread;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  std::unique_ptr<QQuickView> view;
  TimelineScreen* screen = nullptr;
  QQuickItem* item = nullptr;
  QTimer answering;
  int closes = 0;
  bool emptyHistory = false;
  bool sparseHistory = false;
  bool holdOlder = false;  // leave every track request after the first unanswered

  void open() {
    // The memory answers every question as soon as it is asked.
    QObject::connect(&answering, &QTimer::timeout, [this] {
      for (std::size_t i = 0; i < memory->timelineTrackCalls.count(); ++i)
        if (memory->timelineTrackCalls.isPending(i) && (i == 0 || !holdOlder))
          memory->timelineTrackCalls.resolve(
              i, syntheticTrack(std::get<0>(memory->timelineTrackCalls.arguments(i)), emptyHistory,
                                sparseHistory));
      for (std::size_t i = 0; i < memory->imageCalls.count(); ++i)
        if (memory->imageCalls.isPending(i))
          memory->imageCalls.resolve(i, pictureOf(std::get<0>(memory->imageCalls.arguments(i))));
    });
    answering.start(2);
    view = std::make_unique<QQuickView>();
    view->setFlags(Qt::FramelessWindowHint | Qt::Window);
    view->setColor(Qt::black);
    auto* host = new QQuickItem();
    view->setContent(QUrl(), nullptr, host);
    view->setGeometry(0, 0, width, height);
    host->setSize(QSizeF(width, height));
    TimelineScreen::Callbacks callbacks;
    callbacks.close = [this] { ++closes; };
    screen =
        new TimelineScreen(memory, opening(), mainThread.get_executor(), runtime::processClock(),
                           std::make_shared<ClipboardActions>(), callbacks);
    item = screen->createItem(view->engine(), host);
    ASSERT_NE(item, nullptr);
    item->setParentItem(host);
    item->setSize(QSizeF(width, height));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    desktop->focus(static_cast<std::uint32_t>(view->winId()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return item->property("atRest").toBool() && screen->model().hasLoaded(); }, 10000));
  }
  void TearDown() override {
    answering.stop();
    delete item;
    view.reset();
  }

  QQuickItem* find(const char* name) const { return item->findChild<QQuickItem*>(name); }
  QPoint centreOf(QQuickItem* target) const {
    return view->mapToGlobal(
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
  }
  // Runs an X client while the event loop goes on (the clipboard's owner must answer it).
  QByteArray runClient(const QStringList& argv) {
    QProcess process;
    process.start(argv.front(), argv.mid(1));
    process.waitForStarted();
    (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return process.readAllStandardOutput();
  }
  void xdotool(const QStringList& args) { runClient(QStringList{"xdotool"} + args); }
  void key(const char* keys) {
    xdotool({"key", "--clearmodifiers", keys});
    QTest::qWait(30);
  }
  std::int64_t selectedId() const {
    return screen->model().track()->frames()[static_cast<std::size_t>(screen->selectedIndex())].id;
  }
  // Whether the picture on screen is the selected frame's.
  bool showsSelected() const {
    const QImage& shown = screen->picture();
    return !shown.isNull() && shown.pixel(0, 0) == colourOf(selectedId()) &&
           item->findChild<QQuickItem*>("timelinePicture")->isVisible();
  }
  // The surface as shown, scaled to a quarter, against the stored reference (written when absent).
  void compareWithReference(const QString& name) {
    QTest::qWait(100);
    const QImage shot =
        view->grabWindow()
            .scaled(width / 4, height / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    shot.save(dir + QLatin1Char('/') + name);
    const QString path = QStringLiteral(TOVI_REFERENCE_DIR "/") + name;
    if (!QFile::exists(path) || qEnvironmentVariableIsSet("TOVI_UPDATE_REFERENCES")) {
      shot.save(path);
      GTEST_SKIP() << "wrote the reference " << path.toStdString();
    }
    const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(reference.size(), shot.size());
    // Mean channel difference and the share of pixels off by more than a faint edge.
    double sum = 0;
    int off = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb a = shot.pixel(x, y), b = reference.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        sum += d;
        if (d > 48) ++off;
      }
    const double pixels = shot.width() * shot.height();
    EXPECT_LT(sum / pixels, 3.0) << name.toStdString();
    EXPECT_LT(off / pixels, 0.01) << name.toStdString();
  }
};

TEST_F(TimelineDesktopTest, KeysStripDateCopyAndEscape) {
  open();
  ASSERT_FALSE(screen->isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return showsSelected(); }, 5000));
  compareWithReference(QStringLiteral("timeline-data.png"));

  // Left three times: three frames back, and the picture follows.
  const auto start = screen->selectedIndex();
  for (int i = 0; i < 3; ++i) key("Left");
  EXPECT_EQ(screen->selectedIndex(), start - 3);
  QElapsedTimer follow;
  follow.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return showsSelected(); }, 2000));
  RecordProperty("pictureFollowsMs", static_cast<int>(follow.elapsed()));
  EXPECT_LT(follow.elapsed(), 500) << "the picture took " << follow.elapsed() << " ms";

  // Copy: the clipboard holds the selected frame's picture.
  key("ctrl+c");
  const QImage copied = QImage::fromData(
      runClient({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
  ASSERT_FALSE(copied.isNull()) << "no picture on the clipboard";
  EXPECT_EQ(copied.pixel(10, 10), colourOf(selectedId()));

  // Click and drag the strip to the right: the selection only moves back, then snaps.
  auto* strip = qobject_cast<TimelineStrip*>(find("timelineStrip"));
  ASSERT_NE(strip, nullptr);
  const QPoint from = centreOf(strip);
  xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
  xdotool({"mousedown", "1"});
  auto previous = screen->selectedIndex();
  for (int dx = 12; dx <= 240; dx += 12) {
    xdotool({"mousemove", QString::number(from.x() + dx), QString::number(from.y())});
    QTest::qWait(20);
    EXPECT_LE(screen->selectedIndex(), previous) << dx;
    previous = screen->selectedIndex();
  }
  xdotool({"mouseup", "1"});
  QTest::qWait(100);
  EXPECT_LT(screen->selectedIndex(), start - 3);
  const auto& centres = screen->layout().frameCenters();
  EXPECT_DOUBLE_EQ(strip->contentX() + strip->width() / 2,
                   centres[static_cast<std::size_t>(screen->selectedIndex())]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return showsSelected(); }, 2000));

  // "Yesterday" from the date control.
  xdotool({"mousemove", QString::number(centreOf(find("dateControl")).x()),
           QString::number(centreOf(find("dateControl")).y()), "click", "1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isChoosingDate(); }, 2000));
  QQuickItem* yesterday = nullptr;
  std::function<QQuickItem*(QQuickItem*)> findIn = [&](QQuickItem* root) -> QQuickItem* {
    if (root->objectName() == QLatin1String("dateYesterday")) return root;
    for (QQuickItem* child : root->childItems())
      if (QQuickItem* found = findIn(child)) return found;
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (yesterday = findIn(view->contentItem())) && yesterday->isVisible(); }, 2000));
  QTest::qWait(100);
  const QPoint at = view->mapToGlobal(
      yesterday->mapToScene(QPointF(yesterday->width() / 2, yesterday->height() / 2)).toPoint());
  xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isChoosingDate(); }, 2000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return screen->selectedDate().date() == opening().date().addDays(-1); }, 5000));
  EXPECT_LE(std::abs(screen->selectedDate().secsTo(opening().addDays(-1))), cadence);

  // Escape leaves the timeline.
  key("Escape");
  EXPECT_EQ(closes, 1);
}

// At the oldest loaded frame the strip pages into older history, and the selection stays on the
// same frame while the older days are joined in front of it.
TEST_F(TimelineDesktopTest, PagingAtTheOldestFrameKeepsTheSelection) {
  sparseHistory = true;  // an hour a day: the first window holds few frames
  holdOlder = true;
  open();
  for (int i = 0; i < 60 && screen->selectedIndex() > 0; ++i) key("shift+Left");
  ASSERT_EQ(screen->selectedIndex(), 0);
  const auto id = selectedId();
  const auto frames = screen->frameCount();
  holdOlder = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->frameCount() > frames; }, 5000))
      << "older history was not joined";
  EXPECT_EQ(selectedId(), id);
  EXPECT_EQ(screen->selectedIndex(), screen->frameCount() - frames);
  QTest::qWait(300);
  EXPECT_EQ(selectedId(), id);
}

TEST_F(TimelineDesktopTest, EmptyHistory) {
  emptyHistory = true;
  open();
  EXPECT_TRUE(screen->isEmpty());
  compareWithReference(QStringLiteral("timeline-empty.png"));
  key("Escape");
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace tovi::ui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!tovi::desktop::Desktop::available()) {
    std::fprintf(stderr, "no headless desktop here: skipped\n");
    return 0;
  }
  // A fixed zone, so the clock and the reference pictures read the same everywhere.
  qputenv("TZ", "Europe/London");
  tovi::desktop::Desktop session({.width = tovi::ui::width, .height = tovi::ui::height});
  tovi::ui::desktop = &session;
  qputenv("QT_QPA_PLATFORM", "xcb");
  // The software scene graph: the pictures compare the same on every machine, and no GL driver
  // is loaded and unloaded behind the leak checker's back.
  qputenv("QT_QUICK_BACKEND", "software");
  int result = 0;
  {
    QGuiApplication app(argc, argv);
    tovi::model::testing::failOnQmlWarnings();
    tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
    result = RUN_ALL_TESTS();
  }
  return result;
}
