// The moment screen on a real X desktop: a drag with the mouse from one column of the picture's
// text into the other, Ctrl+C, and the clipboard holds that text in reading order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tovi/desktop/desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(MomentDesktop, DragAcrossTwoColumnsAndCtrlCCopiesInReadingOrder) {
  tovi::desktop::Desktop desktop({.width = 1280, .height = 800});
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  const fs::path points = fs::path(desktop.scratch()) / "points";
  auto host = desktop.spawn({TOVI_MOMENT_HOST, points.string()});

  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(points);
    if (in >> x0 >> y0 >> x1 >> y1) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_GT(x1, x0) << "the screen did not show its picture";
  std::this_thread::sleep_for(1s);  // the entrance settles

  desktop.movePointer(x0, y0);
  desktop.run({"xdotool", "mousedown", "1"});
  for (int step = 1; step <= 10; ++step)
    desktop.movePointer(x0 + (x1 - x0) * step / 10, y0 + (y1 - y0) * step / 10);
  desktop.run({"xdotool", "mouseup", "1"});
  desktop.key("ctrl+c");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(desktop.clipboard(),
            "lower steps before we could\nmeasure them.\nArchive\nExport\nShare\n"
            "Boats moored along the east\nwall w");
  const std::string dir = TOVI_SCREENSHOT_DIR;
  fs::create_directories(dir);
  desktop.screenshot(dir + "/moment-desktop-selection.png");

  // Escape goes back, which ends the host.
  desktop.key("Escape");
  EXPECT_NE(host.wait(10s), -1);
}

}  // namespace
