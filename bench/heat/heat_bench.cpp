// The welcome art rendered at 1200 x 600 pixels (600 x 300 points at scale 2), mid-animation and
// at rest, target 16 ms a frame; and one paint of a month grid with heat in every past hour.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include "tovi/ui/look/heat_art.h"
#include "tovi/ui/timeline_view/month_grid_item.h"

namespace {

using namespace tovi::ui;

void welcomeRender(benchmark::State& state) {
  // The argument is in milliseconds: 600 gives t = 0.6 s and 1925 gives 1.925 s. The strokes are
  // built once, outside the loop, so only the render at scale 2 is timed.
  const double t = static_cast<double>(state.range(0)) / 1000;
  const auto strokes = look::WelcomeArt::strokes(t);
  for (auto _ : state) {
    QImage image =
        look::HeatCanvas::render(strokes, look::WelcomeArt::size, 2, look::WelcomeArt::development);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(welcomeRender)->Arg(600)->Arg(1925)->Unit(benchmark::kMillisecond);

void monthGridPaint(benchmark::State& state) {
  TimelineMonthGridState grid;
  grid.title = QStringLiteral("March 2025");
  grid.cursorText = QStringLiteral("Wednesday 12, 14:00");
  grid.dayCount = 31;
  // Each day gets 24 hourly levels from 0 to 5: day 2, hour 4 gives (14 + 12) % 6 = 2.
  for (int d = 0; d < 31; ++d) {
    std::vector<std::uint8_t> hours(24);
    for (int h = 0; h < 24; ++h)
      hours[static_cast<std::size_t>(h)] = static_cast<std::uint8_t>((d * 7 + h * 3) % 6);
    grid.levels.push_back(hours);
  }
  grid.cursor = TimelineMonthCell{11, 14};
  grid.today = 20;
  grid.lastPastCell = TimelineMonthCell{20, 9};
  grid.weekendDays = {0, 1, 7, 8, 14, 15, 21, 22, 28, 29};
  // 2000 x 208 pixels at ratio 2, so the grid paints into 1000 x 104 logical units.
  QImage target(2 * 1000, 2 * 104, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    // A new painter each iteration ends when the iteration does, so finishing the paint falls
    // inside the timed loop.
    QPainter painter(&target);
    TimelineMonthGrid::draw(&painter, grid, QSizeF(1000, 104), TimelineMonthCell{5, 10},
                            QStringLiteral("Thursday 6, 10:00"));
  }
}
BENCHMARK(monthGridPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before the QGuiApplication exists, since the platform plugin is picked during its
  // construction; offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
