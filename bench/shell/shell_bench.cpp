// Launch to recording and quit to exit, each measured on the whole tovi-app process under a
// headless desktop with a finished first run: the time from the launch until the memory holds
// its first frame, and from SIGTERM while recording until the process has ended. The launch is
// broken down by the application's own log lines as they appear (engine open, capture started,
// text recognition warm), and set beside a bare process that does only what the first frame
// cannot be stored without: a Qt application on the same display, the text recogniser warmed up
// and one screen read. Prints a table.
#include <sqlite3.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "tovi/desktop/desktop.h"
#include "tovi/runtime/pool.h"
#include "tovi/text/text_recognizer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Frames stored so far, or none while the database cannot be read yet.
std::optional<long> frames(const fs::path& database) {
  if (!fs::exists(database)) return std::nullopt;
  sqlite3* db = nullptr;
  std::optional<long> count;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 50);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM frames", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      count = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

// The steps of the launch, in seconds from it, as the application's log shows them (-1: not
// seen), beside the first stored frame.
struct Run {
  double engine = -1;
  double capture = -1;
  double warm = -1;
  double launch = -1;
  double quit = -1;
};

// Notes when each marked line first appears in the growing log file.
class LogWatch {
 public:
  explicit LogWatch(fs::path path) : path_(std::move(path)) {}
  void poll(Run& run, double now) {
    std::ifstream in(path_);
    in.seekg(offset_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      offset_ += static_cast<std::streamoff>(line.size() + 1);
      const auto mark = [&](const char* text, double& at) {
        if (at < 0 && line.find(text) != std::string::npos) at = now;
      };
      mark("Engine opened at", run.engine);
      mark("Capture started", run.capture);
      mark("Text recognition is warm", run.warm);
    }
  }

 private:
  fs::path path_;
  std::streamoff offset_ = 0;
};

fs::path prepareHome(tovi::desktop::Desktop& desktop) {
  const fs::path home = fs::path(desktop.scratch()) / "home";
  fs::create_directories(home / "config" / "Tovi");
  std::ofstream(home / "config" / "Tovi" / "Tovi.conf") << "[General]\nonboardingCompleted=true\n";
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("TOVI_DATA_DIR", (home / "memory").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return home;
}

Run once() {
  tovi::desktop::Desktop desktop;
  const fs::path home = prepareHome(desktop);
  desktop.focus(desktop.openXterm("work", {"a page of notes", "with some text on it"}));

  Run run;
  const fs::path log = home / "tovi.log";
  LogWatch watch(log);
  const auto start = Clock::now();
  auto tovi = desktop.spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  while (Clock::now() - start < 60s) {
    const double now = since(start);
    watch.poll(run, now);
    if (frames(home / "memory" / "tovi.sqlite").value_or(0) > 0) {
      run.launch = now;
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(2s);  // recording for a moment
  const auto quitting = Clock::now();
  tovi.signal(SIGTERM);
  if (tovi.wait(30s) != -1) run.quit = since(quitting);
  return run;
}

// The bare process: seconds from its start to its first screen read, as its parent saw them
// (-1 when it failed).
double bare(const char* self) {
  tovi::desktop::Desktop desktop;
  prepareHome(desktop);
  desktop.focus(desktop.openXterm("work", {"a page of notes", "with some text on it"}));
  std::string output;
  const auto start = Clock::now();
  const std::string begun = std::to_string(start.time_since_epoch().count());
  if (desktop.run({self, "--bare", begun}, &output, 60s) != 0) return -1;
  const auto at = output.find("read ");
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + 5);
}

int bareChild(int argc, char** argv, long long begun) {
  QGuiApplication app(argc, argv);
  auto& pool = tovi::runtime::processPool();
  asio::co_spawn(pool, tovi::text::TextRecognizer::warmUp(), asio::use_future).get();
  const QImage grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
      QImage::Format_ARGB32);
  auto owner = std::make_shared<const QImage>(grab);
  tovi::text::TextFrame frame{
      {owner->constBits(), owner->width(), owner->height(), owner->bytesPerLine()}, owner};
  auto recognizer = std::make_shared<tovi::text::TextRecognizer>();
  const auto lines = asio::co_spawn(pool, recognizer->recognizeText(frame), asio::use_future).get();
  const auto start = Clock::time_point(Clock::duration(begun));
  std::printf("read %.3f (%zu lines)\n", since(start), lines.size());
  return 0;
}

struct Spread {
  double median = -1, low = -1, high = -1;
};

Spread spreadOf(std::vector<double> values) {
  std::erase_if(values, [](double v) { return v < 0; });
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--bare")
    return bareChild(argc, argv, std::atoll(argv[2]));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<Run> all;
  std::vector<double> bares;
  std::printf("%-8s %14s %16s %16s %20s %14s %14s\n", "run", "engine open", "capture started",
              "text warm", "first stored frame", "quit to exit", "bare read");
  for (int i = 0; i < runs; ++i) {
    all.push_back(once());
    bares.push_back(bare(argv[0]));
    const Run& r = all.back();
    std::printf("%-8d %12.3f s %14.3f s %14.3f s %18.3f s %12.3f s %12.3f s\n", i + 1, r.engine,
                r.capture, r.warm, r.launch, r.quit, bares.back());
  }
  const auto of = [&](double Run::*field) {
    std::vector<double> values;
    for (const Run& r : all) values.push_back(r.*field);
    return spreadOf(values);
  };
  const Spread engine = of(&Run::engine), capture = of(&Run::capture), warm = of(&Run::warm),
               launch = of(&Run::launch), quit = of(&Run::quit), bare = spreadOf(bares);
  const auto row = [&](const char* name, double Spread::*field) {
    std::printf("%-8s %12.3f s %14.3f s %14.3f s %18.3f s %12.3f s %12.3f s\n", name, engine.*field,
                capture.*field, warm.*field, launch.*field, quit.*field, bare.*field);
  };
  row("median", &Spread::median);
  row("min", &Spread::low);
  row("max", &Spread::high);
  std::printf("%-8s %14s %16s %16s %18.3f s %12.3f s\n", "target", "", "", "", 1.0, 2.0);
  std::printf(
      "seconds from the launch. The first frame is stored with its text, so it waits for the\n"
      "text recogniser's warm-up (it reads at background priority). bare: a fresh process on the\n"
      "same desktop that only warms the recogniser up and reads the screen once.\n"
      "(the second launch, which brings the timeline, is measured by the search benchmark)\n");
  return 0;
}
