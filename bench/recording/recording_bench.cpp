// ./dev bench --area recording [--minutes N] [--script desktop|document]. The recorder over the
// real engine, capture, writer and recognizer on a headless 1920 x 1080 desktop, at the 2 s
// interval, for N minutes (2 by default) of each script, each in a process of its own:
//  - desktop: a user types into, scrolls and switches between three terminals;
//  - document: a user reads a long document page by page in one large terminal.
// Prints what each owner of memory takes (measured apart in a fresh process), then per script
// the recording's CPU (all of it, and per stage, in CPU-seconds from the threads' own clocks), its
// peak resident memory and the time from a word appearing on screen to search finding it.
// Targets: <= 3 % of one core, <= 150 MB, searchable within 3 s.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <tovi/app/core/engine.h>

#include "tovi/desktop/desktop.h"
#include "tovi/live/engine_adapter.h"
#include "tovi/media/hevc_writer.h"
#include "tovi/ocr/engine.h"
#include "tovi/recording/recorder.h"
#include "tovi/recording/recorder_factory.h"
#include "tovi/runtime/cpu_meter.h"
#include "tovi/runtime/pool.h"
#include "tovi/video/compression.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tovi::runtime::CpuStage;

template <class T>
T run(asio::awaitable<T> op) {
  return asio::co_spawn(tovi::runtime::processPool(), std::move(op), asio::use_future).get();
}

double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The recording's CPU: the whole process but its main thread, which only waits for the script.
double recordingCpuSeconds() { return cpuSeconds(RUSAGE_SELF) - cpuSeconds(RUSAGE_THREAD); }

// The CPU time of the process's live threads, by thread name.
std::vector<std::pair<std::string, double>> threadCpuByName() {
  std::map<std::string, double> byName;
  const double tick = double(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) stime = std::atof(field.c_str());
    }
    byName[name] += (utime + stime) / tick;
  }
  std::vector<std::pair<std::string, double>> out(byName.begin(), byName.end());
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second > b.second; });
  return out;
}

// A field of /proc/self/status in megabytes (VmRSS, VmHWM).
double statusMegabytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
  }
  return 0;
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

struct Latencies {
  std::vector<double> seconds;
  int missed = 0;
  int steps = 0;
};

// Waits for `word` to be searchable; records how long it took since `shown`.
void awaitSearchable(tovi::app::Engine& engine, const std::string& word, Clock::time_point shown,
                     Latencies& out) {
  ++out.steps;
  while (Clock::now() - shown < 20s) {
    if (!engine.search(word, 5, "UTC").empty()) {
      out.seconds.push_back(std::chrono::duration<double>(Clock::now() - shown).count());
      return;
    }
    std::this_thread::sleep_for(200ms);
  }
  ++out.missed;
}

// Three terminals; each step focuses the next, types a word and scrolls a few lines.
void desktopScript(tovi::desktop::Desktop& d, tovi::app::Engine& engine, Clock::time_point end,
                   Latencies& out) {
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
  int step = 0;
  while (Clock::now() < end) {
    d.focus(windows[std::size_t(step) % windows.size()]);
    const std::string word = wordFor(step++);
    d.type(word + "\n");
    const auto typed = Clock::now();
    for (int l = 0; l < 4; ++l) d.type("scrolling line " + std::to_string(l) + "\n");
    awaitSearchable(engine, word, typed, out);
    std::this_thread::sleep_for(3s);
  }
}

// One large terminal showing a long document through a pager; a page turn every 12 s. Each
// page carries a word of its own.
void documentScript(tovi::desktop::Desktop& d, tovi::app::Engine& engine, Clock::time_point end,
                    Latencies& out) {
  static const char* const prose[] = {
      "The committee met on a grey morning to review the plans for the new library wing.",
      "Most of the discussion concerned the reading rooms, which face the northern garden.",
      "Several members asked whether the budget allowed for the restoration of old maps.",
      "The architect explained that the roof would be finished before the winter rains.",
      "Volunteers will catalogue the donated books during the spring and early summer.",
      "A second meeting is planned to choose the furniture and the lighting of the hall.",
  };
  constexpr int kRows = 52;
  constexpr int kPages = 60;
  std::string text;
  for (int page = 0; page < kPages; ++page) {
    text += "Chapter " + std::to_string(page + 1) + ": " + wordFor(page) + "\n\n";
    for (int row = 2; row < kRows - 1; ++row) text += prose[(page + row) % 6] + std::string("\n");
  }
  const auto file = std::filesystem::path(d.scratch()) / "document.txt";
  std::ofstream(file) << text;
  auto pager =
      d.spawn({"xterm", "-T", "Document", "-geometry", "160x" + std::to_string(kRows) + "+20+20",
               "-fa", "DejaVu Sans Mono", "-fs", "12", "-bg", "white", "-fg", "black", "+sb", "-e",
               "less", "-c", file.string()});
  std::string found;
  for (int i = 0; i < 100 && found.empty(); ++i) {
    d.run({"xdotool", "search", "--onlyvisible", "--name", "^Document$"}, &found, 5s);
    if (found.empty()) std::this_thread::sleep_for(100ms);
  }
  if (!found.empty()) d.focus(std::uint32_t(std::stoul(found)));
  int page = 0;
  auto shown = Clock::now();
  while (Clock::now() < end && page < kPages) {
    awaitSearchable(engine, wordFor(page), shown, out);
    std::this_thread::sleep_for(std::max(
        0s, std::chrono::duration_cast<std::chrono::seconds>(12s - (Clock::now() - shown))));
    d.key("space");
    shown = Clock::now();
    ++page;
  }
  pager.stop();
}

// The resident memory each owner adds, measured one after the other in a fresh process.
int census(int argc, char** argv) {
  const double start = statusMegabytes("VmRSS");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const double qt = statusMegabytes("VmRSS") - start;
  const auto models = tovi::ocr::Models::installed();
  std::vector<std::shared_ptr<tovi::ocr::Engine>> engines;
  const auto modelMegabytes = [&](const tovi::ocr::ModelSet& model) {
    const double before = statusMegabytes("VmRSS");
    engines.push_back(std::make_shared<tovi::ocr::Engine>(model));
    return statusMegabytes("VmRSS") - before;
  };
  const double fast = modelMegabytes(models.fast);
  const double accurate = modelMegabytes(models.accurate);
  const auto file = std::filesystem::temp_directory_path() /
                    ("tovi-census-" + std::to_string(::getpid()) + ".mp4");
  const double beforeEncoder = statusMegabytes("VmRSS");
  double encoder = 0;
  {
    tovi::media::HevcMp4Writer writer(
        file, 1920, 1080,
        tovi::video::HevcSettings::encoderSettings(tovi::video::Compression::smaller));
    std::vector<std::uint8_t> pixels(std::size_t(1920) * 1080 * 4, 200);
    for (int i = 0; i < 3; ++i) {
      std::fill_n(pixels.begin() + std::ptrdiff_t(i) * 1920 * 4 * 100, 1920 * 4 * 20, 0);
      writer.write({pixels.data(), 1920, 1080, 1920 * 4}, i * 2000);
    }
    encoder = statusMegabytes("VmRSS") - beforeEncoder - double(pixels.size()) / 1048576.0;
    writer.finish();
  }
  std::filesystem::remove(file);
  std::printf("Resident memory of the recording's owners, each measured apart:\n\n");
  std::printf("| owner | MB |\n|---|---|\n");
  std::printf("| Qt (the GUI application) | %.0f |\n", qt);
  std::printf("| text model, fast level (%s) | %.0f |\n", models.fast.languages.c_str(), fast);
  std::printf("| text model, accurate level (%s) | %.0f |\n", models.accurate.languages.c_str(),
              accurate);
  std::printf("| HEVC encoder at 1080p, after three pictures | %.0f |\n", encoder);
  std::fflush(stdout);
  return 0;
}

int runScript(const std::string& script, double minutes, int argc, char** argv) {
  // A GUI application, as in Tovi itself: the text recognizer's warm-up draws its picture.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  tovi::desktop::Desktop d({.width = 1920, .height = 1080, .accessibility = false});
  const auto dir = std::filesystem::path(d.scratch()) / "data";
  std::filesystem::create_directories(dir);

  auto engine = tovi::app::Engine::open(dir.string());

  // The script runs in a process of its own, forked while this one is still small: its window
  // commands (each a fork of the process that runs them) and its searches cost the recording
  // nothing, as in Tovi, where nothing forks while recording.
  int toScript[2], fromScript[2];
  if (pipe(toScript) != 0 || pipe(fromScript) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    char go = 0;
    if (read(toScript[0], &go, 1) != 1) _exit(1);
    auto searcher = tovi::app::Engine::open(dir.string());
    Latencies latencies;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(minutes * 60));
    if (script == "document") {
      documentScript(d, *searcher, end, latencies);
    } else {
      desktopScript(d, *searcher, end, latencies);
    }
    std::string report = std::to_string(latencies.steps) + " " + std::to_string(latencies.missed);
    for (const double s : latencies.seconds) report += " " + std::to_string(s);
    report += "\n";
    if (write(fromScript[1], report.data(), report.size()) < 0) _exit(1);
    close(fromScript[1]);
    // Windows stay until the recording has been measured.
    if (read(toScript[0], &go, 1) < 0) _exit(1);
    _exit(0);
  }

  auto adapter = std::make_shared<tovi::live::EngineAdapter>(engine);
  tovi::live::RecorderConfiguration configuration;  // 2 s, 300 s segments, the smaller encoding
  auto recorder = tovi::recording::desktopRecorderFactory()(QString::fromStdString(dir.string()),
                                                            adapter, configuration);
  auto concrete = std::dynamic_pointer_cast<tovi::recording::Recorder>(recorder);

  const double cpuStart = recordingCpuSeconds();
  const auto start = Clock::now();
  run(recorder->start());
  if (write(toScript[1], "g", 1) != 1) return 1;
  Latencies latencies;
  {
    std::string report;
    char buffer[4096];
    ssize_t n = 0;
    close(fromScript[1]);
    while ((n = read(fromScript[0], buffer, sizeof buffer)) > 0) report.append(buffer, buffer + n);
    std::istringstream in(report);
    in >> latencies.steps >> latencies.missed;
    for (double seconds = 0; in >> seconds;) latencies.seconds.push_back(seconds);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = recordingCpuSeconds() - cpuStart;
  const auto threads = threadCpuByName();
  const struct mallinfo2 heap = mallinfo2();
  const double residentAtEnd = statusMegabytes("VmRSS");
  tovi::recording::RecorderMetrics m;
  if (concrete) m = run(concrete->metrics());
  const auto state = run(recorder->currentState());
  if (write(toScript[1], "q", 1) != 1) return 1;
  waitpid(child, nullptr, 0);
  run(recorder->stop());
  const double peak = statusMegabytes("VmHWM");

  std::printf("Recording on a 1920x1080 desktop, script \"%s\", %.1f min, capture every %.0f s\n\n",
              script.c_str(), wall / 60, configuration.captureInterval);
  std::printf("| measure | value | target |\n|---|---|---|\n");
  std::printf(
      "| CPU of the recording process | %.2f %% of one core "
      "(%.1f CPU-s) | <= 3 %% |\n",
      100 * cpu / wall, cpu);
  std::printf("| peak resident memory | %.0f MB | <= 150 MB |\n", peak);
  std::printf("| word on screen to searchable, median | %.1f s | <= 3 s |\n",
              percentile(latencies.seconds, 0.5));
  std::printf("| word on screen to searchable, 90th percentile | %.1f s | |\n",
              percentile(latencies.seconds, 0.9));
  std::printf("| words not found within 20 s | %d of %d | 0 |\n", latencies.missed,
              latencies.steps);
  std::printf("| frames seen / kept | %lld / %lld | |\n", (long long)state.framesSeen,
              (long long)state.framesKept);
  std::printf("| frames read for text / lines stored (warm-up %.0f ms) | %lld / %lld | |\n",
              m.ocrWarmUpMilliseconds.value_or(0), (long long)m.ocrJobs, (long long)m.ocrLines);
  std::printf(
      "| reads whole / in part / nothing to read; frames' worth read | %lld / %lld / %lld; "
      "%.1f | |\n",
      (long long)m.ocrWholeReads, (long long)m.ocrPartialReads,
      (long long)(m.ocrJobs - m.ocrWholeReads - m.ocrPartialReads), m.ocrReadArea);

  std::printf("\nCPU per stage (the threads' own clocks; of %.1f CPU-s in all):\n", cpu);
  std::printf("| stage | CPU-s | %% of one core | share |\n|---|---|---|---|\n");
  double attributed = 0;
  for (std::size_t i = 0; i < tovi::runtime::kCpuStageCount; ++i) {
    const auto stage = static_cast<CpuStage>(i);
    const double s =
        std::chrono::duration<double>(tovi::runtime::CpuMeter::process().total(stage)).count();
    attributed += s;
    std::printf("| %s | %.2f | %.2f %% | %.0f %% |\n", std::string(nameOf(stage)).c_str(), s,
                100 * s / wall, 100 * s / std::max(cpu, 1e-9));
  }
  const double rest = std::max(0.0, cpu - attributed);
  std::printf(
      "| the rest: libraries' own threads, runtime, start-up | %.2f | %.2f %% | %.0f %% |\n", rest,
      100 * rest / wall, 100 * rest / std::max(cpu, 1e-9));
  std::printf("\nCPU of the threads alive at the end, by name:\n");
  std::printf("| thread | CPU-s |\n|---|---|\n");
  for (const auto& [name, seconds] : threads) {
    if (seconds >= 0.01) std::printf("| %s | %.2f |\n", name.c_str(), seconds);
  }

  std::printf(
      "\nMemory at the end of the run: %.0f MB resident; the heap %.0f MB in use, %.0f MB "
      "free in its arenas, %.0f MB in its own mappings\n",
      residentAtEnd, double(heap.uordblks + heap.hblkhd) / 1048576.0,
      double(heap.fordblks) / 1048576.0, double(heap.hblkhd) / 1048576.0);
  std::printf("\nMemory held by the recording's queues:\n");
  std::printf("| owner | MB at most |\n|---|---|\n");
  std::printf("| frames waiting for text (pixel bytes) | %.1f |\n", double(m.textPeakBytes) / 1e6);
  std::printf("| recent previews | %.1f |\n", double(m.previewPeakBytes) / 1e6);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 2;
  std::string script;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--script") == 0) script = argv[i + 1];
  }
  if (!tovi::desktop::Desktop::available()) {
    std::fprintf(stderr, "The headless desktop's programs are missing\n");
    return 1;
  }
  if (script == "census") return census(argc, argv);
  if (!script.empty()) return runScript(script, minutes, argc, argv);
  // Each script in a process of its own, so that each has its own peak memory and CPU.
  const std::string minutesText = std::to_string(minutes);
  int failed = 0;
  for (const char* each : {"census", "desktop", "document"}) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      // By its own path, so that its threads keep the program's name.
      const auto self = std::filesystem::read_symlink("/proc/self/exe");
      execl(self.c_str(), argv[0], "--script", each, "--minutes", minutesText.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    std::printf("\n");
  }
  return failed == 0 ? 0 : 1;
}
