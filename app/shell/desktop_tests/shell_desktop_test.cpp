// The application as a person runs it: launched on a headless desktop, asked to quit, launched
// twice, and pointed at a memory it cannot open.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tovi/desktop/desktop.h"
#include "tovi_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovi::desktop::Desktop;
using tovi::desktop::Process;

using tovi::test::readFile;

// Counts overlapping matches, because each search resumes one character past the last hit rather
// than past its end: "aaa" with needle "aa" gives 2. An empty needle matches at every position, so
// it returns the text's length plus one.
int occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Each test gets a fresh Desktop and a home folder under its scratch directory, and the
// application's settings, data and memory all point into that folder. SetUp calls the virtual
// options() before anything else, so a subclass changes the desktop simply by overriding it.
class Shell : public ::testing::Test {
 protected:
  virtual tovi::desktop::Options options() const { return {}; }

  void SetUp() override {
    // The desktop must exist first, because its scratch() directory is where home_ lives.
    desktop_ = std::make_unique<Desktop>(options());
    home_ = fs::path(desktop_->scratch()) / "home";
    fs::create_directories(home_ / "config" / "Tovi");
    // A finished first run: launching records instead of showing the first-run window.
    std::ofstream(home_ / "config" / "Tovi" / "Tovi.conf")
        << "[General]\nonboardingCompleted=true\n";
    fs::create_directories(home_ / "data");
    // The overwrite flag of 1 replaces values left by an earlier test in the same process.
    // TOVI_DATA_DIR is set after this, and some tests override it again before they launch.
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    // The memory folder is not created here; the first test expects the application to create
    // tovi.sqlite inside it.
    setenv("TOVI_DATA_DIR", (home_ / "memory").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  // Starts the application in `dir` with its standard error in `log`.
  Process launch(const fs::path& log, const fs::path& dir = {}) {
    // The cd prefix is added only when a directory is given; the single quotes keep paths with
    // spaces as one word.
    const std::string cd = dir.empty() ? "" : "cd '" + dir.string() + "' && ";
    // exec replaces the shell with the application, so a signal sent to the spawned process
    // reaches the application itself. TOVI_APP_PATH is spliced into the string literal at compile
    // time.
    return desktop_->spawn({"sh", "-c", cd + "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  }

  // Waits until the log holds the text.
  bool waitForLog(const fs::path& log, const std::string& text, std::chrono::seconds limit = 60s) {
    // steady_clock makes the deadline immune to changes of the wall clock.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // Rereads the whole log on every 50 ms poll, so text written at any point before the
      // deadline is found.
      if (readFile(log).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::unique_ptr<Desktop> desktop_;
  fs::path home_;
};

// Two SIGTERMs in a row must still run the quit sequence exactly once, and the exit code must be
// 0.
TEST_F(Shell, OpensItsMemoryAndQuitsOnSigtermOnce) {
  const auto log = home_ / "first.log";
  auto app = launch(log);
  ASSERT_TRUE(waitForLog(log, "Engine opened at " + (home_ / "memory").string())) << readFile(log);
  EXPECT_TRUE(fs::exists(home_ / "memory" / "tovi.sqlite"));

  app.signal(SIGTERM);
  app.signal(SIGTERM);
  // A return of -1 from wait means the process was still alive when the 30 seconds ran out.
  ASSERT_NE(app.wait(30s), -1) << "still running after SIGTERM";
  EXPECT_EQ(app.exitCode(), 0);
  const std::string text = readFile(log);
  EXPECT_EQ(occurrences(text, "Quitting: stopping the recorder"), 1) << text;
  EXPECT_EQ(occurrences(text, "Recorder stopped and open segment finished; quitting"), 1) << text;
}

TEST_F(Shell, ASecondCopyActivatesTheFirstAndQuits) {
  const auto firstLog = home_ / "first.log";
  auto first = launch(firstLog);
  ASSERT_TRUE(waitForLog(firstLog, "Engine opened at")) << readFile(firstLog);

  const auto secondLog = home_ / "second.log";
  auto second = launch(secondLog);
  // The second copy must end on its own, with no signal sent to it.
  ASSERT_NE(second.wait(30s), -1);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_NE(
      readFile(secondLog).find("Tovi is already running at " TOVI_APP_PATH "; quitting this copy"),
      std::string::npos)
      << readFile(secondLog);
  // The second copy quits before it opens the engine, so the memory stays with the first.
  EXPECT_EQ(readFile(secondLog).find("Engine opened at"), std::string::npos);
  EXPECT_TRUE(first.running());
  first.signal(SIGTERM);
  EXPECT_NE(first.wait(30s), -1);
}

// A desktop whose accessibility bus is on: every permission is granted.
class ShellWithAccessibility : public Shell {
 protected:
  // The designated initializer leaves every other Options field at its default.
  tovi::desktop::Options options() const override { return {.accessibility = true}; }
};

TEST_F(Shell, ReopeningWithoutAccessibilityBringsTheFirstRunForwardAtItsPermissionsStep) {
  const auto log = home_ / "first.log";
  auto app = launch(log);
  ASSERT_TRUE(waitForLog(log, "Engine opened at")) << readFile(log);
  // The user turns the accessibility bus off while Tovi runs.
  ASSERT_EQ(desktop_->run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                           "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                           "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:false"}),
            0);

  // This copy's log is never read: the test checks the first copy's log, because the first copy
  // reacts to being reopened.
  auto second = launch(home_ / "second.log");
  ASSERT_NE(second.wait(30s), -1);
  ASSERT_TRUE(waitForLog(log, " at permissions")) << readFile(log);
  EXPECT_NE(readFile(log).find("Reopened while Accessibility is missing"), std::string::npos)
      << readFile(log);
  std::string ids;
  // --sync makes xdotool keep searching until a window matches, up to the 30 s given to run.
  EXPECT_EQ(
      desktop_->run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Welcome to Tovi$"},
                    &ids, 30s),
      0);
  std::string overlay;
  desktop_->run({"xdotool", "search", "--onlyvisible", "--name", "^Tovi$"}, &overlay);
  // This search has no --sync, so it looks only once, and any id it prints fails the test.
  EXPECT_EQ(overlay, "") << "the timeline opened instead";
  std::this_thread::sleep_for(4s);  // the step's entrance, on a slow build
  desktop_->screenshot((fs::path(TOVI_SCREENSHOT_DIR) / "reopen-permissions.png").string());
  app.signal(SIGTERM);
  EXPECT_NE(app.wait(30s), -1);
}

TEST_F(ShellWithAccessibility, ReopeningShowsTheTimelineOverlayAndEscapeHandsTheFocusBack) {
  // A terminal holds the focus before launch, so the test can later check that closing the overlay
  // hands the focus back to it.
  const auto term = desktop_->openXterm("work", {"some work in progress"});
  desktop_->focus(term);
  const auto log = home_ / "overlay.log";
  auto app = launch(log);
  ASSERT_TRUE(waitForLog(log, "Engine opened at")) << readFile(log);

  auto second = launch(home_ / "second.log");
  ASSERT_NE(second.wait(30s), -1);
  std::string ids;
  ASSERT_EQ(desktop_->run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tovi$"},
                          &ids, 30s),
            0);
  // xdotool prints one decimal window id per line; only the first is used.
  const auto overlay = static_cast<std::uint32_t>(std::stoul(ids.substr(0, ids.find('\n'))));
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (desktop_->activeWindow() != overlay && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(desktop_->activeWindow(), overlay);
  // The overlay stays out of the taskbar and the pager.
  std::string state;
  // The window's state atoms can be set after it is shown, so xprop is polled for up to 10 s until
  // both are present.
  const auto marked = std::chrono::steady_clock::now() + 10s;
  while ((state.find("_NET_WM_STATE_SKIP_TASKBAR") == std::string::npos ||
          state.find("_NET_WM_STATE_SKIP_PAGER") == std::string::npos) &&
         std::chrono::steady_clock::now() < marked) {
    desktop_->run({"xprop", "-id", std::to_string(overlay), "_NET_WM_STATE"}, &state);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << state;
  std::this_thread::sleep_for(1500ms);
  desktop_->screenshot((fs::path(TOVI_SCREENSHOT_DIR) / "overlay-timeline.png").string());

  // Escape closes it (pressed again while a busy machine has not delivered the first press).
  std::string visible = "pending";
  const auto back = std::chrono::steady_clock::now() + 30s;
  while (!visible.empty() && std::chrono::steady_clock::now() < back) {
    desktop_->key("Escape");
    std::this_thread::sleep_for(1s);
    desktop_->run({"xdotool", "search", "--onlyvisible", "--name", "^Tovi$"}, &visible);
  }
  EXPECT_EQ(visible, "");
  // The same deadline `back` covers both the closing and the focus returning, 30 s in all.
  while (desktop_->activeWindow() != term && std::chrono::steady_clock::now() < back)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(desktop_->activeWindow(), term);
  app.signal(SIGTERM);
  EXPECT_NE(app.wait(30s), -1);
}

// The relative TOVI_DATA_DIR must resolve against the working directory, which launch sets to
// home_ through its cd prefix.
TEST_F(Shell, ARelativeDataDirectoryIsMadeAbsolute) {
  setenv("TOVI_DATA_DIR", "relative/memory", 1);
  const auto log = home_ / "relative.log";
  auto app = launch(log, home_);
  ASSERT_TRUE(waitForLog(log, "Engine opened at " + (home_ / "relative" / "memory").string()))
      << readFile(log);
  // SIGINT must end the application as cleanly as SIGTERM does, with exit code 0.
  app.signal(SIGINT);
  ASSERT_NE(app.wait(30s), -1);
  EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(Shell, AMemoryThatCannotBeOpenedShowsTheAlertAndQuits) {
  // A regular file where the data directory's parent should be: nothing can be created there.
  std::ofstream(home_ / "blocker") << "not a folder";
  // Because "blocker" is a regular file, no directory can be created beneath it.
  setenv("TOVI_DATA_DIR", (home_ / "blocker" / "memory").c_str(), 1);
  const auto log = home_ / "alert.log";
  auto app = launch(log);
  ASSERT_TRUE(waitForLog(log, "Opening Tovi failed:")) << readFile(log);

  std::string ids;
  ASSERT_EQ(desktop_->run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tovi$"},
                          &ids, 30s),
            0);
  const std::string shot = (fs::path(TOVI_SCREENSHOT_DIR) / "startup-failure-alert.png").string();
  desktop_->screenshot(shot);
  const std::string window = ids.substr(0, ids.find('\n'));
  // The alert gets the focus so that the Return key reaches its button.
  desktop_->focus(static_cast<std::uint32_t>(std::stoul(window)));
  desktop_->key("Return");
  ASSERT_NE(app.wait(30s), -1) << "the alert's button did not end the process";
  EXPECT_EQ(app.exitCode(), 0);
  // The usual quit sequence runs even though the engine never opened.
  EXPECT_NE(readFile(log).find("Quitting: stopping the recorder"), std::string::npos);
}

}  // namespace
