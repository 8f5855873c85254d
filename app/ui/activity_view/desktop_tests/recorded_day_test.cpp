// A real recording on the headless desktop: the application records two terminals in turn, quits,
// and the day's activity read back from its memory adds up to the application spans of that day.
#include <gtest/gtest.h>
#include <tovi/app/core/engine.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tovi/desktop/desktop.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/runtime/pool.h"
#include "tovi/ui/common/local_calendar.h"
#include "tovi_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tovi;

// Spawns op on the process pool and blocks this thread on the future; an exception from op is
// rethrown by get().
template <class T>
T run(asio::awaitable<T> op) {
  return asio::co_spawn(runtime::processPool(), std::move(op), asio::use_future).get();
}

using tovi::test::readFile;

// Frame source that refuses image reads; the test reads only activity and timeline, so any image
// read fails loudly.
class NoFrames final : public live::FrameSource {
 public:
  asio::awaitable<model::MemoryImage> image(QString, std::int64_t, std::int64_t) override {
    throw std::runtime_error("not read here");
    // The co_return makes image a coroutine, so the throw surfaces when the awaitable runs rather
    // than when image() is called.
    co_return model::MemoryImage{};
  }
  asio::awaitable<void> invalidate() override { co_return; }
};

TEST(RecordedDay, TheDaysTotalIsTheSumOfItsSpans) {
  desktop::Desktop desktop;
  const fs::path home = fs::path(desktop.scratch()) / "home";
  fs::create_directories(home / "config" / "Tovi");
  // The config file under XDG_CONFIG_HOME is written before the app starts, so it finds onboarding
  // already completed.
  std::ofstream(home / "config" / "Tovi" / "Tovi.conf") << "[General]\nonboardingCompleted=true\n";
  // The spawned app inherits these variables, which puts its config, data and memory inside the
  // scratch home; the same memory directory is reopened after it exits.
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("TOVI_DATA_DIR", (home / "memory").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  const auto first = desktop.openXterm("notes", {"first terminal", "some text to read"});
  const auto second =
      desktop.openXterm("build", {"second terminal", "other text"}, {.x = 500, .y = 300});
  desktop.focus(first);
  const fs::path log = home / "app.log";
  // The shell sends the app's stderr to the log, and exec replaces the shell so the later SIGTERM
  // reaches the app itself.
  auto app = desktop.spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  // Polls the log every 100 ms for up to 60 s; the assertion after the loop prints the log if
  // startup never appeared.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (readFile(log).find("Engine opened at") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(100ms);
  ASSERT_NE(readFile(log).find("Engine opened at"), std::string::npos) << readFile(log);
  // Three rounds of wait, type, refocus: i = 0 focuses second, i = 1 first, i = 2 second, so the
  // day holds alternating spans of both terminals.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(3s);
    desktop.type("typing " + std::to_string(i) + "\n");
    desktop.focus(i % 2 == 0 ? second : first);
  }
  std::this_thread::sleep_for(3s);
  app.signal(SIGTERM);
  // wait returns -1 when the app is still running after 30 s.
  ASSERT_NE(app.wait(30s), -1) << "still running after SIGTERM";

  // Reopened only after the app has exited, reading what it stored.
  auto engine = app::Engine::open((home / "memory").string());
  live::LiveMemoryService::Parts parts;
  parts.frames = std::make_shared<NoFrames>();
  auto service = std::make_shared<live::LiveMemoryService>(
      std::make_shared<live::LiveEngine>(engine),
      QString::fromStdString((home / "memory").string()), parts);
  const ui::LocalCalendar calendar;
  // Both queries use today's local day interval, so the totals and spans cover the same time.
  const ui::DateInterval day = calendar.dayInterval(QDateTime::currentDateTime());
  const model::DateRange range(day.start, day.end);
  const model::ActivityReport report = run(service->activity(range));
  const model::TimelineSlice slice = run(service->timeline(range, 48));
  double spans = 0;
  for (const auto& segment : slice.segments)
    spans += static_cast<double>(segment.range.lower.msecsTo(segment.range.upper)) / 1000.0;
  ASSERT_FALSE(slice.segments.empty()) << readFile(log);
  std::printf("recorded day: total %.1f s, %zu spans summing to %.1f s\n", report.total,
              slice.segments.size(), spans);
  // The app ran for about 12 s of switching, so a total above 5 s shows recording happened.
  EXPECT_GT(report.total, 5.0);
  EXPECT_NEAR(report.total, spans, 1.0) << slice.segments.size() << " spans";
  double buckets = 0;
  for (const auto& b : report.buckets) buckets += b.total();
  // Bucket totals and per-application durations must each add up to the same total, within 1 s.
  EXPECT_NEAR(buckets, report.total, 1.0);
  double apps = 0;
  for (const auto& a : report.apps) apps += a.duration;
  EXPECT_NEAR(apps, report.total, 1.0);
  service.reset();
}

}  // namespace

int main(int argc, char** argv) {
  // The QCoreApplication exists for the whole run, created before gtest parses the arguments.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
