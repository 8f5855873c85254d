// Launch to recording and quit to exit, each measured on the whole tovi-app process under a
// headless desktop with a finished first run: the time from the launch until the memory holds
// its first frame, and from SIGTERM while recording until the process has ended. Prints a table.
// While it records, the search hot key is pressed twice (the first time and again after Escape),
// each timed from the key event to the screen's first change and to its last.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hot_key_figure.h"
#include "tovi/desktop/desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

struct Run {
  double launch = -1;
  double quit = -1;
  tovi::bench::ScreenChange search[2];
};

Run once() {
  tovi::desktop::Desktop desktop;
  const fs::path home = fs::path(desktop.scratch()) / "home";
  fs::create_directories(home / "config" / "Tovi");
  std::ofstream(home / "config" / "Tovi" / "Tovi.conf") << "[General]\nonboardingCompleted=true\n";
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("TOVI_DATA_DIR", (home / "memory").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  desktop.focus(desktop.openXterm("work", {"a page of notes", "with some text on it"}));

  Run run;
  const auto start = Clock::now();
  auto tovi = desktop.spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>/dev/null"});
  while (Clock::now() - start < 60s) {
    if (frames(home / "memory" / "tovi.sqlite").value_or(0) > 0) {
      run.launch = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(4s);  // recording for a moment, the overlay readied
  static const char* const kSearchKeys[] = {"Alt_L", "Shift_L", "space"};
  for (auto& search : run.search) {
    search = tovi::bench::pressAndWatch(desktop.display(), kSearchKeys, 3);
    desktop.key("Escape");
    std::this_thread::sleep_for(1500ms);
  }
  const auto quitting = Clock::now();
  tovi.signal(SIGTERM);
  if (tovi.wait(30s) != -1)
    run.quit = std::chrono::duration<double>(Clock::now() - quitting).count();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<Run> all;
  std::printf("%-6s %22s %18s\n", "run", "launch to recording", "quit to exit");
  for (int i = 0; i < runs; ++i) {
    all.push_back(once());
    std::printf("%-6d %20.3f s %16.3f s\n", i + 1, all.back().launch, all.back().quit);
  }
  const auto median = [&](double Run::*field) {
    std::vector<double> values;
    for (const Run& r : all) values.push_back(r.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("%-6s %20.3f s %16.3f s\n", "median", median(&Run::launch), median(&Run::quit));
  std::printf("%-6s %20.3f s %16.3f s\n", "target", 1.5, 2.0);
  std::printf("\n%-28s %12s %12s %22s\n", "search hot key (median)", "first change", "settled",
              "target");
  for (int i = 0; i < 2; ++i) {
    std::vector<double> first, settled;
    for (const Run& r : all) {
      first.push_back(r.search[i].firstMs);
      settled.push_back(r.search[i].settledMs);
    }
    std::sort(first.begin(), first.end());
    std::sort(settled.begin(), settled.end());
    std::printf("%-28s %9.0f ms %9.0f ms %22s\n", i == 0 ? "first time" : "second time",
                first[first.size() / 2], settled[settled.size() / 2], "<= 50 / <= 250 ms");
  }
  return 0;
}
