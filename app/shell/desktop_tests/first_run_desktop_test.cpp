// The first run on a fresh configuration, driven with the pointer and the keyboard: welcome,
// permissions, the timeline try-out (recording Ctrl+Alt+K, cancelling with Escape, refusing a key
// the window manager holds), search, connecting an agent in a temporary home, the ready step,
// and a relaunch that maps no window.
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

// Points of the 600 by 560 first-run window, from its layout.
struct Point {
  int x, y;
};
constexpr Point kGetStarted{300, 466};
constexpr Point kFooterAction{496, 498};  // "Continue", "Done"
constexpr Point kChangeShortcut{300, 384};
constexpr Point kFirstRowButton{500, 233};  // "Connect" of the first agent

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<Desktop>();
    home_ = fs::path(desktop_->scratch()) / "home";
    fs::create_directories(home_ / "config");
    fs::create_directories(home_ / "data");
    // Claude Code is installed in this home; connecting it writes its configuration file.
    fs::create_directories(home_ / ".claude");
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("TOVI_DATA_DIR", (home_ / "memory").c_str(), 1);
    unsetenv("CLAUDE_CONFIG_DIR");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  Process launch(const fs::path& log) {
    return desktop_->spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  bool waitForLog(const fs::path& log, const std::string& text) {
    return waitFor([&] { return readFile(log).find(text) != std::string::npos; }, 60s);
  }
  std::string defaults() const { return readFile(home_ / "config" / "Tovi" / "Tovi.conf"); }
  std::string visible(const std::string& name) {
    std::string ids;
    desktop_->run({"xdotool", "search", "--onlyvisible", "--name", name}, &ids);
    return ids;
  }
  void click(const std::string& window, Point p) {
    desktop_->run({"xdotool", "mousemove", "--window", window, std::to_string(p.x),
                   std::to_string(p.y), "click", "1"});
    std::this_thread::sleep_for(700ms);  // the next step's entrance
  }
  void shot(const std::string& name) {
    std::this_thread::sleep_for(800ms);
    desktop_->screenshot(
        (fs::path(TOVI_SCREENSHOT_DIR) / ("first-run-desktop-" + name + ".png")).string());
  }
  // Presses the keys until the overlay maps, then Escape until it is gone.
  bool openAndCloseOverlay(const std::string& keys) {
    bool opened = waitFor([&] {
      desktop_->key(keys);
      std::this_thread::sleep_for(800ms);
      return !visible("^Tovi$").empty();
    });
    if (!opened) return false;
    return waitFor([&] {
      desktop_->key("Escape");
      std::this_thread::sleep_for(800ms);
      return visible("^Tovi$").empty();
    });
  }

  std::unique_ptr<Desktop> desktop_;
  fs::path home_;
};

TEST_F(FirstRun, FromWelcomeToARelaunchThatShowsNothing) {
  const auto log = home_ / "first-run.log";
  auto app = launch(log);
  ASSERT_TRUE(waitForLog(log, "Onboarding shown on")) << readFile(log);
  std::string ids;
  ASSERT_EQ(
      desktop_->run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Welcome to Tovi$"},
                    &ids, 30s),
      0);
  const std::string window = ids.substr(0, ids.find('\n'));
  std::this_thread::sleep_for(1500ms);  // the welcome copy rises after 0.55 s
  shot("1-welcome");
  EXPECT_EQ(defaults().find("onboardingPassedWelcome"), std::string::npos);

  click(window, kGetStarted);
  ASSERT_TRUE(waitFor(
      [&] { return defaults().find("onboardingPassedWelcome=true") != std::string::npos; }));
  shot("2-permissions");
  // Screen capture is allowed on X11; this desktop has no accessibility bus, so asking for it
  // marks the row unavailable and the step may go on.
  click(window, {500, 305});
  shot("2-permissions-asked");
  click(window, kFooterAction);

  // The timeline try-out. This desktop's window manager holds Alt+Space (its window menu), so
  // the step says the shortcut does not work and offers to change it.
  shot("3-timeline-taken");
  // A combination the window manager grabs never reaches Tovi: nothing is recorded, and Escape
  // cancels.
  click(window, kChangeShortcut);
  desktop_->key("ctrl+alt+Left");
  shot("3-timeline-grabbed");
  desktop_->key("Escape");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(defaults().find("globalShortcuts"), std::string::npos);
  // Ctrl+Alt+K is recorded on the spot, then opens the timeline over everything.
  click(window, kChangeShortcut);
  desktop_->key("ctrl+alt+k");
  ASSERT_TRUE(waitFor([&] { return defaults().find("globalShortcuts") != std::string::npos; }))
      << defaults();
  EXPECT_NE(defaults().find("keyCode\\\":40"), std::string::npos) << defaults();
  shot("3-timeline-recorded");
  ASSERT_TRUE(openAndCloseOverlay("ctrl+alt+k")) << "Ctrl+Alt+K does not open the overlay";
  shot("3-timeline-done");
  // Recording again and pressing a held combination keeps Ctrl+Alt+K working.
  click(window, kChangeShortcut);
  desktop_->key("ctrl+alt+Left");
  desktop_->key("Escape");
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(openAndCloseOverlay("ctrl+alt+k")) << "the old shortcut stopped working";
  click(window, kFooterAction);

  // Search.
  ASSERT_TRUE(openAndCloseOverlay("alt+shift+space"));
  shot("4-search");
  click(window, kFooterAction);

  // Agents: Connect writes Claude Code's configuration in this home.
  std::this_thread::sleep_for(1s);
  shot("5-agents");
  click(window, kFirstRowButton);
  ASSERT_TRUE(waitFor([&] {
    return readFile(home_ / ".claude.json").find("tovi") != std::string::npos;
  })) << readFile(log);
  shot("5-agents-connected");
  click(window, kFooterAction);
  shot("6-ready");
  click(window, kFooterAction);
  ASSERT_TRUE(waitFor([&] {
    return defaults().find("onboardingCompleted=true") != std::string::npos;
  })) << defaults();
  EXPECT_TRUE(waitFor([&] { return visible("^Welcome to Tovi$").empty(); }));

  app.signal(SIGTERM);
  ASSERT_NE(app.wait(30s), -1);

  // A relaunch records and maps no window.
  const auto again = home_ / "relaunch.log";
  auto second = launch(again);
  ASSERT_TRUE(waitForLog(again, "Engine opened at")) << readFile(again);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(readFile(again).find("Onboarding shown"), std::string::npos) << readFile(again);
  EXPECT_EQ(visible("^Welcome to Tovi$"), "");
  EXPECT_EQ(visible("^Tovi$"), "");
  second.signal(SIGTERM);
  EXPECT_NE(second.wait(30s), -1);
}

}  // namespace
