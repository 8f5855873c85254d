#include "tovi/desktop/desktop.h"
#include "tovi/frontmost/focus_context.h"
#include "tovi/x11/display.h"

#include <gtest/gtest.h>

using namespace tovi::frontmost;

TEST(FrontmostOnX11, TheActiveWindowsOwnerAndDisplay) {
  tovi::desktop::Desktop desktop({.width = 1600, .height = 900});
  desktop.addMonitor("A", 0, 0, 800, 900);
  desktop.addMonitor("B", 800, 0, 800, 900);
  auto display = tovi::x11::Display::open();
  const auto w = desktop.openXterm("in front", {"x"}, {.x = 900, .columns = 30});
  desktop.focus(w);
  const auto app = FrontmostApp::current(*display);
  ASSERT_TRUE(app);
  EXPECT_GT(app->processID, 0);
  EXPECT_FALSE(app->bundleID.isEmpty());
  EXPECT_FALSE(app->appName.isEmpty());
  std::uint32_t b = 0;
  for (const auto& m : display->monitors())
    if (m.name == "B") b = m.id;
  EXPECT_EQ(ActiveDisplay::currentID(*display), b);
}
