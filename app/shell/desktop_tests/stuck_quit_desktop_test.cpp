// Quitting while text recognition never answers: the recorder stops waiting for the text, stores
// the kept frames without it and finishes the segment, so the process ends within the quit
// road's 10 s deadline with nothing captured lost.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tovi/desktop/desktop.h"
#include "tovi_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tovi::test::readFile;

TEST(StuckQuit, SigtermWithStuckTextRecognitionEndsAtTheDeadline) {
  tovi::desktop::Desktop desktop;
  const fs::path home = fs::path(desktop.scratch()) / "home";
  fs::create_directories(home / "config" / "Tovi");
  std::ofstream(home / "config" / "Tovi" / "Tovi.conf") << "[General]\nonboardingCompleted=true\n";
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("TOVI_DATA_DIR", (home / "memory").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("TOVI_TEST_STUCK_TEXT_RECOGNITION", "1", 1);
  // Text on screen, so a kept frame goes to text recognition, which never answers.
  desktop.focus(
      desktop.openXterm("notes", {"the quarterly report", "draft three", "send on Friday"}));

  const fs::path log = home / "stuck.log";
  auto tovi = desktop.spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  const auto opened = std::chrono::steady_clock::now() + 60s;
  while (readFile(log).find("Engine opened at") == std::string::npos &&
         std::chrono::steady_clock::now() < opened) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(readFile(log).find("Engine opened at"), std::string::npos) << readFile(log);
  std::this_thread::sleep_for(6s);  // frames are captured and queued for reading

  const auto start = std::chrono::steady_clock::now();
  tovi.signal(SIGTERM);
  ASSERT_NE(tovi.wait(30s), -1) << "still running 30 s after SIGTERM";
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(tovi.exitCode(), 0);
  EXPECT_LE(seconds, 11.0) << seconds << " s\n" << readFile(log);
  const std::string text = readFile(log);
  EXPECT_NE(text.find("kept frames are stored without their text: it was not read in time"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Recorder stopped and open segment finished; quitting"), std::string::npos)
      << text;
  unsetenv("TOVI_TEST_STUCK_TEXT_RECOGNITION");
}

}  // namespace
