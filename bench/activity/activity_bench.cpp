// A month of activity on the year-sized memory, from the model's request to the painted chart:
// LiveMemoryService.activity over December 2025 (365 days of history, built once and cached
// under bench-data/), the report stored in the activity window's model, and the hour chart,
// legend and lists derived and painted into a 836 x 214 picture. Target: at most 100 ms.
#include <benchmark/benchmark.h>
#include <tovi/app/core/engine.h>

#include <QtCore/QTimeZone>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <asio/io_context.hpp>
#include <filesystem>
#include <iostream>

#include "tovi/bench/dataset.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/ui/activity/activity_model.h"
#include "tovi/ui/activity_view/activity_items.h"
#include "tovi/ui/activity_view/activity_screen.h"

namespace {

using namespace tovi;
namespace fs = std::filesystem;

fs::path g_root;

class NoFrames final : public live::FrameSource {
 public:
  asio::awaitable<model::MemoryImage> image(QString, std::int64_t, std::int64_t) override {
    throw std::runtime_error("no pictures in this benchmark");
    co_return model::MemoryImage{};
  }
  asio::awaitable<void> invalidate() override { co_return; }
};

struct Memory {
  bench::Dataset dataset;
  std::shared_ptr<live::LiveMemoryService> service;

  Memory() {
    dataset = bench::ensure_dataset(g_root, bench::year_spec(), std::cerr);
    auto engine = app::Engine::open(dataset.data_dir.string());
    live::LiveMemoryService::Parts parts;
    parts.frames = std::make_shared<NoFrames>();
    parts.timeZoneId = [] { return QStringLiteral("UTC"); };
    service = std::make_shared<live::LiveMemoryService>(
        std::make_shared<live::LiveEngine>(engine),
        QString::fromStdString(dataset.data_dir.string()), parts);
  }
};

// Made on first use and dropped before the application object, not at exit.
std::unique_ptr<Memory> g_memory;
Memory& memory() {
  if (!g_memory) g_memory = std::make_unique<Memory>();
  return *g_memory;
}

void MonthModelToPainted(benchmark::State& state) {
  auto& m = memory();
  asio::io_context mainThread;
  auto model = std::make_unique<ui::ActivityModel>(
      m.service, ui::ActivityPeriod::month, mainThread.get_executor(),
      [] { return QDateTime(QDate(2026, 1, 10), QTime(9, 0), QTimeZone::utc()); },
      ui::LocalCalendar(QTimeZone::utc()), Qt::Monday);
  ui::ActivityModel& activity = *model;
  ui::ActivityScreen screen(std::move(model));
  // Anchor in December 2025: step back from January.
  activity.step(-1);
  QImage canvas(836, 214, QImage::Format_ARGB32_Premultiplied);
  double buckets = 0, total = 0;
  for (auto _ : state) {
    activity.step(0);  // fetches the same month anew
    while (!activity.report()) {
      mainThread.restart();
      mainThread.run_one();
    }
    const QVariantList legend = screen.legend();
    const QVariantList apps = screen.appRows();
    const QVariantList sites = screen.siteRows();
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    ui::ActivityHourChart::paintChart(&painter, canvas.size(), activity.chartBuckets(),
                                      activity.chartLabels());
    painter.end();
    benchmark::DoNotOptimize(legend.size() + apps.size() + sites.size());
    buckets = static_cast<double>(activity.chartBuckets().size());
    total = activity.report()->total;
  }
  state.counters["buckets"] = buckets;
  state.counters["hours_on_screen"] = total / 3600;
  state.counters["frames_in_memory"] = static_cast<double>(m.dataset.frames);
}
BENCHMARK(MonthModelToPainted)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  g_root = fs::absolute(fs::path(argv[0])).parent_path().parent_path().parent_path() / "bench-data";
  if (const char* root = std::getenv("TOVI_BENCH_DATA")) g_root = root;
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  g_memory.reset();
  return 0;
}
