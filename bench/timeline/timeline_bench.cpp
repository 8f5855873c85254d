// Scrubber layout, joining older history, finding the frame nearest an x or a date, painting the
// strip, and the whole screen in a window (dragging, wheel to picture, the memory probe), for
// tracks of 10,000 frames, a day of recording (about 15,000), two seconds around the clock
// (86,400) and 500,000. Targets: a day's layout within 5 ms, a look-up within 1 us, memory
// linear in frames (the bytes_per_frame counter stays flat as frames grow).
#include <benchmark/benchmark.h>

#include <QtCore/QTimeZone>

#include <cstdint>
#include <random>
#include <vector>

#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/model/timeline_track.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/ui/timeline/track_join.h"
#include "tovi/ui/timeline/track_layout.h"
#include "tovi/ui/timeline_view/timeline_items.h"
#include "tovi/ui/timeline_view/timeline_screen.h"

#include <unistd.h>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "tovi/runtime/clock.h"
#include "tovi/runtime/qt_executor.h"
#include "tovi/ui/look/renderer_choice.h"
#include "tovi/ui/look/typography.h"

namespace {

using tovi::model::AppRef;
using tovi::model::DateRange;
using tovi::model::TimelineTrack;
using tovi::model::TrackFrame;
using tovi::model::TrackSegment;
using tovi::ui::LocalCalendar;
using tovi::ui::TimelineTrackLayout;

constexpr std::int64_t kStart = 1'735'689'600'000;  // 2025-01-01 00:00 UTC

// `count` frames from `startMs`: mostly 2 s apart, an application change every 40 to 200 frames
// and a pause of 20 minutes (a new session) about every 3000 frames.
TimelineTrack makeTrack(int count, std::int64_t startMs, std::int64_t firstId) {
  std::mt19937 rng(static_cast<unsigned>(count));
  const AppRef apps[4] = {
      AppRef(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")),
      AppRef(QStringLiteral("firefox-esr"), QStringLiteral("Firefox")),
      AppRef(QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")),
      AppRef(QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Files"))};
  std::vector<TrackFrame> frames;
  std::vector<TrackSegment> segments;
  frames.reserve(static_cast<std::size_t>(count));
  std::int64_t ms = startMs;
  int left = 0;
  for (int i = 0; i < count; ++i) {
    const bool pause = i > 0 && rng() % 3000 == 0;
    if (i > 0) ms += pause ? 20 * 60'000 : 2000;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    if (left == 0 || pause) {
      left = 40 + static_cast<int>(rng() % 160);
      TrackSegment s;
      s.id = static_cast<std::int64_t>(segments.size());
      s.app = apps[rng() % 4];
      s.frames = {i, i};
      s.range = DateRange(at, at);
      s.startsSession = pause;
      segments.push_back(s);
    }
    --left;
    segments.back().frames.upper = i;
    segments.back().range.upper = at;
    frames.push_back({firstId + i, at, 0.1, segments.back().id});
  }
  const DateRange range(frames.front().capturedAt, frames.back().capturedAt);
  return TimelineTrack(range, std::move(frames), std::move(segments));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {10'000, 15'000, 86'400, 500'000}) b->Arg(n);
}

void LayoutBuild(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const TimelineTrack track = makeTrack(n, kStart, 1);
  const LocalCalendar calendar(QTimeZone(QByteArrayLiteral("Europe/London")));
  std::size_t bytes = 0;
  for (auto _ : state) {
    TimelineTrackLayout layout(track, 6, calendar);
    benchmark::DoNotOptimize(layout.contentWidth());
    bytes = layout.frameCenters().capacity() * sizeof(double) +
            layout.chips().capacity() * sizeof(TimelineTrackLayout::ChipBounds) +
            layout.hourLabels().capacity() * (sizeof(TimelineTrackLayout::HourLabel) + 2 * 5 + 18);
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / n;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(LayoutBuild)->Apply(sizes)->Unit(benchmark::kMillisecond);

// A two-day page of older history (86,400 frames) joined in front of a track of n frames, the
// boundary frame present in both.
void JoinOlderPage(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const TimelineTrack current = makeTrack(n, kStart, 1'000'000);
  TimelineTrack older = makeTrack(86'400, kStart - 2 * 86'400'000, 1);
  {
    std::vector<TrackFrame> frames = older.frames();
    std::vector<TrackSegment> segments = older.segments();
    frames.back() = current.frames().front();
    frames.back().segment = segments.back().id;
    older = TimelineTrack(older.range(), std::move(frames), std::move(segments));
  }
  for (auto _ : state) {
    TimelineTrack joined = tovi::ui::joinOlder(current, older);
    benchmark::DoNotOptimize(joined.frames().size());
  }
  state.SetItemsProcessed(state.iterations() * (n + 86'400));
}
BENCHMARK(JoinOlderPage)->Arg(10'000)->Arg(86'400)->Arg(500'000)->Unit(benchmark::kMillisecond);

void NearestFrameAtX(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const TimelineTrackLayout layout(makeTrack(n, kStart, 1), 6, LocalCalendar(QTimeZone::utc()));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, layout.contentWidth());
  std::vector<double> xs(4096);
  for (double& v : xs) v = x(rng);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(layout.index(xs[i++ & 4095]));
}
BENCHMARK(NearestFrameAtX)->Apply(sizes)->Unit(benchmark::kNanosecond);

void NearestFrameToDate(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const TimelineTrack track = makeTrack(n, kStart, 1);
  std::mt19937 rng(7);
  const std::int64_t span = track.frames().back().capturedAt.toMSecsSinceEpoch() - kStart;
  std::uniform_int_distribution<std::int64_t> offset(0, span);
  std::vector<QDateTime> dates(4096);
  for (QDateTime& d : dates)
    d = QDateTime::fromMSecsSinceEpoch(kStart + offset(rng), QTimeZone::utc());
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(track.nearestIndex(dates[i++ & 4095]));
}
BENCHMARK(NearestFrameToDate)->Apply(sizes)->Unit(benchmark::kNanosecond);

}  // namespace

// Painting the scrubber strip (1016 x 104, the strip of a 1920-wide surface) at the 1h, 6h and
// day scales over a day of frames, one frame further on each paint as while dragging. Items per
// second are frames per second of the strip alone.
void StripPaint(benchmark::State& state) {
  asio::io_context io;
  tovi::runtime::ManualClock clock;
  auto memory = std::make_shared<tovi::model::testing::FakeMemoryService>();
  const TimelineTrack track = makeTrack(86'400, kStart, 1);
  auto screen = std::make_unique<tovi::ui::TimelineScreen>(memory, track.range().upper,
                                                           io.get_executor(), clock, nullptr,
                                                           tovi::ui::TimelineScreen::Callbacks{});
  screen->start();
  io.poll();
  memory->timelineTrackCalls.resolve(0, track);
  io.restart();
  io.poll();
  screen->setScaleIndex(static_cast<int>(state.range(0)), 1920);
  tovi::ui::TimelineStrip strip;
  strip.setSize(QSizeF(1016, 104));
  strip.setScreen(screen.get());
  QImage image(1016, 104, QImage::Format_ARGB32_Premultiplied);
  int direction = -1;
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    strip.paint(&painter);
    painter.end();
    if (screen->selectedIndex() <= 0) direction = 1;
    if (screen->selectedIndex() >= screen->frameCount() - 1) direction = -1;
    screen->model().step(direction);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "1h" : state.range(0) == 1 ? "6h" : "day");
  strip.setScreen(nullptr);
  screen.reset();
  io.restart();
  io.poll();
}
BENCHMARK(StripPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// ---- The whole screen in a window ---------------------------------------------------------
// Frames per second while the strip is dragged, the time from a wheel step to the picture on a
// cache hit and a miss, and the scrubber's memory probe. These run the real screen in a window
// on the real clock, over a memory that answers as soon as it is asked; run under
// tests/desktop/desktop-session for a real X display (llvmpipe), else on the offscreen platform.
namespace screen_bench {

using Clock = std::chrono::steady_clock;

QRgb colourOf(std::int64_t id) {
  return qRgb(static_cast<int>(id * 37 % 200 + 40), static_cast<int>(id * 91 % 200 + 40),
              static_cast<int>(id * 53 % 200 + 40));
}

tovi::model::MemoryImage pictureOf(std::int64_t id) {
  QImage image(1920, 1080, QImage::Format_RGB32);
  image.fill(colourOf(id));
  tovi::model::MemoryImage out;
  out.width = image.width();
  out.height = image.height();
  out.bytesPerLine = static_cast<int>(image.bytesPerLine());
  out.pixels = QByteArray(reinterpret_cast<const char*>(image.constBits()),
                          static_cast<int>(image.sizeInBytes()));
  return out;
}

// The process's resident size (the second field of /proc/self/statm, in pages); 0 on failure.
std::uint64_t residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const auto fields = statm.readAll().split(' ');
  if (fields.size() < 2) return 0;
  return fields[1].toULongLong() * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

template <class Done>
bool spinUntil(Done done, int limitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// One timeline screen in a window of `size` over `track`, every question answered at once.
struct Hosted {
  tovi::runtime::QtContext& mainThread;
  std::shared_ptr<tovi::model::testing::FakeMemoryService> memory =
      std::make_shared<tovi::model::testing::FakeMemoryService>();
  QTimer answering;
  std::unique_ptr<QQuickView> view;
  tovi::ui::TimelineScreen* screen = nullptr;
  QQuickItem* item = nullptr;
  tovi::ui::TimelineStrip* strip = nullptr;
  int swaps = 0;

  Hosted(tovi::runtime::QtContext& context, const TimelineTrack& track, QSize size)
      : mainThread(context) {
    QObject::connect(&answering, &QTimer::timeout, [this, &track] {
      for (std::size_t i = 0; i < memory->timelineTrackCalls.count(); ++i)
        if (memory->timelineTrackCalls.isPending(i))
          memory->timelineTrackCalls.resolve(
              i, i == 0
                     ? track
                     : TimelineTrack(std::get<0>(memory->timelineTrackCalls.arguments(i)), {}, {}));
      for (std::size_t i = 0; i < memory->imageCalls.count(); ++i)
        if (memory->imageCalls.isPending(i))
          memory->imageCalls.resolve(i, pictureOf(std::get<0>(memory->imageCalls.arguments(i))));
    });
    answering.start(1);
    view = std::make_unique<QQuickView>();
    view->setFlags(Qt::FramelessWindowHint | Qt::Window);
    auto* host = new QQuickItem();
    view->setContent(QUrl(), nullptr, host);
    view->setGeometry(QRect(QPoint(0, 0), size));
    host->setSize(size);
    QObject::connect(view.get(), &QQuickWindow::frameSwapped, [this] { ++swaps; });
    screen = new tovi::ui::TimelineScreen(
        memory, track.isEmpty() ? QDateTime::currentDateTime() : track.range().upper,
        mainThread.get_executor(), tovi::runtime::processClock(), nullptr,
        tovi::ui::TimelineScreen::Callbacks{});
    item = screen->createItem(view->engine(), host);
    item->setParentItem(host);
    item->setSize(size);
    view->show();
    spinUntil([&] { return screen->model().hasLoaded() && item->property("atRest").toBool(); },
              10000);
    strip = item->findChild<tovi::ui::TimelineStrip*>(QStringLiteral("timelineStrip"));
  }
  ~Hosted() {
    answering.stop();
    delete item;
    view.reset();
    QCoreApplication::processEvents();
  }
  QPointF stripCentre() const {
    return strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2));
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &event);
  }
  bool showsSelected() const {
    const auto& frames = screen->model().track()->frames();
    const auto id = frames[static_cast<std::size_t>(screen->selectedIndex())].id;
    return !screen->picture().isNull() && screen->picture().pixel(0, 0) == colourOf(id);
  }
};

// Drags the strip of a day's track by 6 px a frame for `seconds`, one move per rendered frame.
double dragFramesPerSecond(tovi::runtime::QtContext& context, double seconds) {
  const TimelineTrack track = makeTrack(86'400, kStart, 1);
  Hosted hosted(context, track, QSize(1920, 1080));
  hosted.screen->setScaleIndex(1, 1920);
  spin(200);
  const QPointF from = hosted.stripCentre();
  hosted.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
  const int start = hosted.swaps;
  const auto begin = Clock::now();
  double dx = 0;
  while (std::chrono::duration<double>(Clock::now() - begin).count() < seconds) {
    dx += 6;
    hosted.mouse(QEvent::MouseMove, from + QPointF(std::fmod(dx, 600.0), 0), Qt::LeftButton);
    const int before = hosted.swaps;
    spinUntil([&] { return hosted.swaps > before; }, 1000);
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  hosted.mouse(QEvent::MouseButtonRelease, from, Qt::NoButton);
  return (hosted.swaps - start) / elapsed;
}

// Milliseconds from one wheel step on the strip to the selected frame's picture: the median of
// `rounds` steps to frames not seen before (a miss), then back over the same frames (a hit).
std::pair<double, double> wheelToPicture(tovi::runtime::QtContext& context, int rounds) {
  const TimelineTrack track = makeTrack(15'000, kStart, 1);
  Hosted hosted(context, track, QSize(1920, 1080));
  spinUntil([&] { return hosted.showsSelected(); }, 5000);
  const QPointF at = hosted.stripCentre();
  auto step = [&](int notches) {
    QWheelEvent wheel(at, hosted.view->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const auto begin = Clock::now();
    QCoreApplication::sendEvent(hosted.view.get(), &wheel);
    spinUntil([&] { return hosted.showsSelected(); }, 5000);
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> miss, hit;
  // A miss: ten notches back (120 points), beyond the neighbours fetched ahead of time. A hit:
  // one notch on and back again, to the picture just shown.
  for (int i = 0; i < rounds; ++i) {
    miss.push_back(step(-10));
    spin(150);
    step(1);
    spin(150);
    hit.push_back(step(-1));
    spin(50);
  }
  return {median(miss), median(hit)};
}

struct Reading {
  std::uint64_t before = 0, afterSetup = 0, afterScroll = 0;
  double documentWidth = 0;
  static std::uint64_t growth(std::uint64_t from, std::uint64_t to) {
    return to > from ? to - from : 0;
  }
};

// The scrubber's memory: resident size before hosting the screen, after hosting it with
// `track` and after scrolling to 0.2, 0.5 and 0.8 of the strip.
Reading memoryProbe(tovi::runtime::QtContext& context, const TimelineTrack& track, QSize size) {
  {
    // One-time costs (QML types, fonts, the scene graph) before the measurement.
    Hosted warm(context, makeTrack(10, kStart, 1), size);
    spin(100);
  }
  Reading r;
  r.before = residentBytes();
  Hosted hosted(context, track, size);
  for (int i = 0; i < 20; ++i) spin(25);
  r.afterSetup = residentBytes();
  const auto& layout = hosted.screen->layout();
  const double viewport = hosted.strip->width();
  r.documentWidth = layout.contentWidth() + viewport;
  if (r.documentWidth > viewport)
    for (const double f : {0.2, 0.5, 0.8}) {
      hosted.screen->select(layout.index((r.documentWidth - viewport) * f));
      spin(60);
    }
  r.afterScroll = residentBytes();
  return r;
}

// The drag figure with Qt Quick on OpenGL, from a fresh copy of this program (the backend is set
// once per process): what the same drag gave before the software renderer was chosen. -1 when
// it could not be measured.
double openGLDragFramesPerSecond(const char* self) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi"));
  environment.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
  child.setProcessEnvironment(environment);
  child.start(QString::fromLocal8Bit(self), {QStringLiteral("--drag-only")});
  if (!child.waitForFinished(120'000)) return -1;
  const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
  const qsizetype at = out.indexOf(QStringLiteral("drag "));
  return at < 0 ? -1 : out.mid(at + 5).section(QLatin1Char('\n'), 0, 0).toDouble();
}

void run(const QString& renderer, const char* self) {
  tovi::runtime::QtContext context;
  std::printf("\nTimeline screen in a window (platform %s, scene graph %s, OpenGL %s)\n",
              qPrintable(QGuiApplication::platformName()),
              QQuickWindow::sceneGraphBackend().isEmpty()
                  ? "rhi"
                  : qPrintable(QQuickWindow::sceneGraphBackend()),
              renderer.isEmpty() ? "not asked" : qPrintable(renderer));
  std::printf("%-44s %12s %10s\n", "measure", "value", "target");
  std::printf("%-44s %12.1f %10s\n", "frames per second while dragging (86,400)",
              dragFramesPerSecond(context, 3.0), ">= 50");
  // Where the software renderer was chosen for a rasteriser on the processor, the same drag on
  // OpenGL, which that choice replaced.
  if (QQuickWindow::sceneGraphBackend() == QStringLiteral("software") &&
      tovi::ui::look::isSoftwareRasteriser(renderer))
    std::printf("%-44s %12.1f %10s\n", "  the same on OpenGL (llvmpipe), before",
                openGLDragFramesPerSecond(self), "");
  const auto [miss, hit] = wheelToPicture(context, 9);
  std::printf("%-44s %12.1f %10s\n", "wheel to picture, cache miss (ms, median)", miss, "<= 100");
  std::printf("%-44s %12.1f %10s\n", "wheel to picture, cache hit (ms, median)", hit, "<= 100");
  std::printf("\n%-10s %14s %14s %14s %14s\n", "frames", "document (pt)", "setup (MB)",
              "scroll (MB)", "total (MB)");
  for (const int n : {10'000, 86'400, 500'000}) {
    const Reading r = memoryProbe(context, makeTrack(n, kStart, 1), QSize(1920, 1080));
    std::printf("%-10d %14.0f %14.1f %14.1f %14.1f\n", n, r.documentWidth,
                Reading::growth(r.before, r.afterSetup) / 1e6,
                Reading::growth(r.afterSetup, r.afterScroll) / 1e6,
                Reading::growth(r.before, r.afterScroll) / 1e6);
  }
}

}  // namespace screen_bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--drag-only") {
    tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
    tovi::runtime::QtContext context;
    std::printf("drag %.1f\n", screen_bench::dragFramesPerSecond(context, 3.0));
    return 0;
  }
  // The renderer the application would choose here (the software one where OpenGL runs on the
  // processor); QT_QUICK_BACKEND=rhi measures OpenGL whatever the machine.
  const QString renderer = tovi::ui::look::chooseSceneGraphBackend();
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!qEnvironmentVariableIsSet("TOVI_BENCH_NO_SCREEN")) screen_bench::run(renderer, argv[0]);
  return 0;
}
