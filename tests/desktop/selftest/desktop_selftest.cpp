/*
 * Checks the desktop harness end to end: that a Desktop points DISPLAY and the session bus address
 * at its own servers, opens, focuses and renames xterm windows, takes screenshots, enables the
 * accessibility bus, declares RandR monitors and carries clipboard text. It also checks that
 * DISPLAY is put back when the desktop goes out of scope. Each test builds its own Desktop, so
 * each runs against fresh Xvfb and dbus-daemon processes.
 */
#include "tovi/desktop/desktop.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <thread>

using tovi::desktop::Desktop;
using tovi::desktop::Options;

TEST(DesktopHarness, StartsAWindowManagerAndDrivesWindows) {
  Desktop desktop;
  ASSERT_EQ(std::getenv("DISPLAY"), desktop.display());
  ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), desktop.sessionBus());

  const auto left = desktop.openXterm("left window", {"alpha beta"});
  // The designated initializer moves only x, so the second window opens to the right of the first
  // and the other Geometry fields keep their defaults.
  const auto right = desktop.openXterm("right window", {"gamma"}, {.x = 900});
  ASSERT_NE(left, right);
  desktop.focus(left);
  EXPECT_EQ(desktop.activeWindow(), left);
  desktop.focus(right);
  EXPECT_EQ(desktop.activeWindow(), right);

  desktop.setTitle(right, "renamed");
  std::string name;
  desktop.run({"xdotool", "getwindowname", std::to_string(right)}, &name);
  // run hands back standard output untrimmed, and xdotool ends the name with a newline.
  EXPECT_EQ(name, "renamed\n");

  const std::string shot = desktop.scratch() + "/screen.png";
  desktop.screenshot(shot);
  // More than 1000 bytes is taken as a rough sign that a real image of the 1920x1080 screen was
  // written.
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

TEST(DesktopHarness, AccessibilityBusIsEnabled) {
  Desktop desktop({.accessibility = true});
  std::string out;
  ASSERT_EQ(desktop.run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                         "/org/a11y/bus", "org.freedesktop.DBus.Properties.Get",
                         "string:org.a11y.Status", "string:IsEnabled"},
                        &out),
            0);
  // dbus-send prints the variant as "boolean true" only when the Set done by startAccessibility
  // took effect.
  EXPECT_NE(out.find("boolean true"), std::string::npos) << out;
}

TEST(DesktopHarness, MonitorsAndClipboard) {
  // The screen is 3840 pixels wide so that two 1920-pixel monitors fit side by side.
  Desktop desktop({.width = 3840, .height = 1080});
  desktop.addMonitor("LEFT", 0, 0, 1920, 1080);
  desktop.addMonitor("RIGHT", 1920, 0, 1920, 1080);
  std::string out;
  desktop.run({"xrandr", "--listmonitors"}, &out);
  EXPECT_NE(out.find("LEFT"), std::string::npos) << out;
  EXPECT_NE(out.find("RIGHT"), std::string::npos) << out;

  auto copy =
      desktop.spawn({"sh", "-c", "printf 'copied text' | xclip -selection clipboard -loops 1"});
  // xclip serves the selection until it is read once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The 300 ms sleep lets xclip take the selection before it is read; `copy` is stopped by its
  // destructor at the end of the test.
  EXPECT_EQ(desktop.clipboard(), "copied text");
}

TEST(DesktopHarness, RestoresTheEnvironment) {
  const char* before = std::getenv("DISPLAY");
  const std::string saved = before ? before : "";
  {
    Desktop desktop({.windowManager = false});
    // With windowManager off, only Xvfb and the bus start, which is enough to change DISPLAY.
    EXPECT_NE(std::getenv("DISPLAY"), saved);
  }
  const char* after = std::getenv("DISPLAY");
  // Whether DISPLAY was set or unset before, both read as `saved`, so this holds either way.
  EXPECT_EQ(after ? after : "", saved);
}
