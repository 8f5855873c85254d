// The recording process killed at a random moment: the next open repairs what the kill left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtCore/QString>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "tovi/desktop/desktop.h"
#include "tovi/live/live_engine.h"
#include "tovi/runtime/pool.h"
#include "tovi_test_util.h"

namespace tovi::recording::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> lines(const std::string& command) {
  return tovi::test::commandLines(command);
}

TEST(RecordingCrash, AKilledRecorderLeavesAConsistentMemory) {
  desktop::Desktop d({.width = 1280, .height = 720, .accessibility = false});
  const auto dir = std::filesystem::path(d.scratch()) / "data";
  std::filesystem::create_directories(dir);
  const auto alpha = d.openXterm("Alpha notes", {"quartzmeadow lanternfish"});
  const auto beta = d.openXterm("Beta notes", {"copperharbor violinist"}, {.x = 200, .y = 200});

  const pid_t driver = ::fork();
  ASSERT_GE(driver, 0);
  if (driver == 0) {
    ::execl(TOVI_RECORDING_DRIVER, TOVI_RECORDING_DRIVER, dir.c_str(), nullptr);
    ::_exit(127);
  }
  std::mt19937 random(std::random_device{}());
  const auto runFor =
      std::chrono::milliseconds(std::uniform_int_distribution<int>(12000, 24000)(random));
  const auto until = std::chrono::steady_clock::now() + runFor;
  int step = 0;
  while (std::chrono::steady_clock::now() < until) {
    d.focus(step % 2 ? beta : alpha);
    d.type("word" + std::to_string(step++) + " ");
    std::this_thread::sleep_for(1500ms);
  }
  const auto killedAt = std::chrono::system_clock::now();
  ::kill(driver, SIGKILL);
  int status = 0;
  ::waitpid(driver, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the driver ended by itself: " << status;

  // The next open drops what never reached a file.
  const QString data = QString::fromStdString(dir.string());
  auto open = asio::co_spawn(runtime::processPool(),
                             live::LiveEngine::open(data, data + QStringLiteral("/Tovi.conf")),
                             asio::use_future);
  auto engine = open.get();
  engine.reset();  // the once-per-installation pass may hold it a moment longer
  const auto unlockBy = std::chrono::steady_clock::now() + 30s;
  while (lines("sqlite3 -readonly '" + (dir / "tovi.sqlite").string() + "' 'SELECT 1' 2>&1") !=
             std::vector<std::string>{"1"} &&
         std::chrono::steady_clock::now() < unlockBy) {
    std::this_thread::sleep_for(100ms);
  }

  const std::string db = "sqlite3 -readonly '" + (dir / "tovi.sqlite").string() + "' ";
  EXPECT_EQ(lines(db + "'PRAGMA integrity_check'"), std::vector<std::string>{"ok"});
  const auto segments = lines(db + "'SELECT id, path FROM segments'");
  ASSERT_FALSE(segments.empty());
  for (const auto& row : segments) {
    SCOPED_TRACE(row);
    const auto bar = row.find('|');
    const std::string id = row.substr(0, bar);
    const auto file = dir / row.substr(bar + 1);
    const auto end = live::unwritten_frames::writtenEnd(QString::fromStdString(file.string()));
    ASSERT_TRUE(end);
    for (const auto& pts :
         lines(db + "'SELECT pts_ms FROM frames WHERE segment_id = " + id + "'")) {
      EXPECT_LT(std::stoll(pts), *end);
    }
    if (std::filesystem::exists(file)) {
      EXPECT_EQ(lines("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1"),
                std::vector<std::string>{});
    }
  }
  // At most 10 s of kept frames are lost (the frames are 2 s apart; text takes a moment more).
  const auto newest = lines(db + "'SELECT max(captured_at) FROM frames'");
  ASSERT_EQ(newest.size(), 1u);
  ASSERT_FALSE(newest[0].empty());
  const auto killedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(killedAt.time_since_epoch()).count();
  EXPECT_GE(std::stoll(newest[0]), killedMs - 10'000 - 2'000);
}

}  // namespace
}  // namespace tovi::recording::test
