// Scrubber layout, joining older history and finding the frame nearest an x or a date, for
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

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <asio/io_context.hpp>
#include <memory>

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
    screen->step(direction);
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

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
