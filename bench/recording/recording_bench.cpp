// ./dev bench --area recording [--minutes N]. The recorder over the real engine, capture, writer
// and recognizer on a headless 1920 x 1080 desktop, at the 2 s interval, while a script types,
// scrolls and switches between three terminals. Prints the recording process's average CPU, its
// peak resident memory and the time from a word appearing on screen to search finding it.
// Targets: <= 5 % of one core, <= 250 MB, searchable within 5 s.
#include <sys/resource.h>

#include <QtCore/QString>
#include <QtGui/QGuiApplication>
#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <tovi/app/core/engine.h>

#include "tovi/desktop/desktop.h"
#include "tovi/live/engine_adapter.h"
#include "tovi/recording/recorder.h"
#include "tovi/recording/recorder_factory.h"
#include "tovi/runtime/pool.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <class T>
T run(asio::awaitable<T> op) {
  return asio::co_spawn(tovi::runtime::processPool(), std::move(op), asio::use_future).get();
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// Words the recognizer reads reliably: plain lowercase letters, unique per step.
std::string wordFor(int step) {
  static const char* heads[] = {"amber",   "cobalt", "maple",  "harbor",  "velvet",
                                "granite", "meadow", "copper", "lantern", "saffron"};
  static const char* tails[] = {"falcon", "river",   "quartz",  "willow",  "summit",
                                "pepper", "thistle", "harpoon", "glacier", "orchard"};
  std::string w = heads[step % 10];
  w += tails[(step / 10) % 10];
  w += heads[(step / 100 + 3) % 10];
  return w;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  // A GUI application, as in Tovi itself: the text recognizer's warm-up draws its picture.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  double minutes = 2;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::atof(argv[i + 1]);
  }
  if (!tovi::desktop::Desktop::available()) {
    std::fprintf(stderr, "The headless desktop's programs are missing\n");
    return 1;
  }
  tovi::desktop::Desktop d({.width = 1920, .height = 1080, .accessibility = false});
  const auto dir = std::filesystem::path(d.scratch()) / "data";
  std::filesystem::create_directories(dir);
  std::vector<std::uint32_t> windows;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> lines;
    for (int l = 0; l < 20; ++l)
      lines.push_back("line " + std::to_string(l) + " of terminal " + std::to_string(i));
    windows.push_back(
        d.openXterm("Terminal " + std::to_string(i), lines,
                    {.x = 60 + 420 * i, .y = 60 + 60 * i, .columns = 100, .rows = 40}));
  }
  d.focus(windows[0]);

  auto engine = tovi::app::Engine::open(dir.string());
  auto adapter = std::make_shared<tovi::live::EngineAdapter>(engine);
  tovi::live::RecorderConfiguration configuration;  // 2 s, 300 s segments, the smaller encoding
  auto recorder = tovi::recording::desktopRecorderFactory()(QString::fromStdString(dir.string()),
                                                            adapter, configuration);
  auto concrete = std::dynamic_pointer_cast<tovi::recording::Recorder>(recorder);

  const double cpuStart = cpuSeconds();
  const auto start = Clock::now();
  run(recorder->start());

  std::vector<double> latencies;
  int missed = 0;
  int step = 0;
  const auto end = start + std::chrono::duration<double>(minutes * 60);
  while (Clock::now() < end) {
    d.focus(windows[std::size_t(step) % windows.size()]);
    const std::string word = wordFor(step++);
    // The word, then a few lines more that scroll the terminal.
    d.type(word + "\n");
    const auto typed = Clock::now();
    for (int l = 0; l < 4; ++l) d.type("scrolling line " + std::to_string(l) + "\n");
    bool found = false;
    while (Clock::now() - typed < 20s) {
      if (!engine->search(word, 5, "UTC").empty()) {
        found = true;
        break;
      }
      std::this_thread::sleep_for(200ms);
    }
    if (found) {
      latencies.push_back(std::chrono::duration<double>(Clock::now() - typed).count());
    } else {
      ++missed;
    }
    std::this_thread::sleep_for(3s);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds() - cpuStart;
  tovi::recording::RecorderMetrics m;
  if (concrete) m = run(concrete->metrics());
  const auto state = run(recorder->currentState());
  run(recorder->stop());

  std::printf("Recording on a 1920x1080 desktop, %.1f min, capture every %.0f s\n\n", wall / 60,
              configuration.captureInterval);
  std::printf("| measure | value | target |\n|---|---|---|\n");
  std::printf("| average CPU of the recording process | %.1f %% of one core | <= 5 %% |\n",
              100 * cpu / wall);
  std::printf("| peak resident memory | %.0f MB | <= 250 MB |\n", peakMegabytes());
  std::printf("| word on screen to searchable, median | %.1f s | <= 5 s |\n",
              percentile(latencies, 0.5));
  std::printf("| word on screen to searchable, 90th percentile | %.1f s | |\n",
              percentile(latencies, 0.9));
  std::printf("| words not found within 20 s | %d of %d | 0 |\n", missed, step);
  std::printf("| frames seen / kept | %lld / %lld | |\n", (long long)state.framesSeen,
              (long long)state.framesKept);
  std::printf("\nWhere the CPU went (of %.1f s in all):\n", cpu);
  std::printf("| part | time | share |\n|---|---|---|\n");
  std::printf(
      "| text recognition (%lld reads, %.0f ms each; warm-up %.0f ms) | %.1f s | %.0f %% |\n",
      (long long)m.ocrJobs, m.averageOCRMilliseconds(), m.ocrWarmUpMilliseconds.value_or(0),
      m.ocrMilliseconds / 1000, 100 * m.ocrMilliseconds / 1000 / std::max(cpu, 1e-9));
  std::printf("| thumbnails (%lld frames, %.1f ms each) | %.1f s | %.0f %% |\n",
              (long long)m.framesSeen, m.averageThumbnailMilliseconds(),
              m.thumbnailMilliseconds / 1000,
              100 * m.thumbnailMilliseconds / 1000 / std::max(cpu, 1e-9));
  std::printf("| the rest: grabs, encoding, store | %.1f s | %.0f %% |\n",
              std::max(0.0, cpu - (m.ocrMilliseconds + m.thumbnailMilliseconds) / 1000),
              100 * std::max(0.0, cpu - (m.ocrMilliseconds + m.thumbnailMilliseconds) / 1000) /
                  std::max(cpu, 1e-9));
  return 0;
}
