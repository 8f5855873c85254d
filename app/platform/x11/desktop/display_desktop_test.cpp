#include "tovi/desktop/desktop.h"
#include "tovi/x11/display.h"
#include "tovi/x11/grabber.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tovi::x11;
using namespace std::chrono_literals;
using tovi::desktop::Desktop;

namespace {

template <class C>
bool eventually(C condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

struct Recorder {
  std::mutex mutex;
  std::vector<Event> events;
  void operator()(const Event& e) {
    std::lock_guard lock(mutex);
    events.push_back(e);
  }
  bool saw(EventKind kind, WindowId window = 0) {
    std::lock_guard lock(mutex);
    for (auto& e : events)
      if (e.kind == kind && (window == 0 || e.window == window)) return true;
    return false;
  }
};

}  // namespace

TEST(X11Display, FrontmostWindowTitleAndEvents) {
  Desktop desktop;
  auto display = Display::open();
  auto recorder = std::make_shared<Recorder>();
  auto subscription = display->subscribe([recorder](const Event& e) { (*recorder)(e); });

  const auto first = desktop.openXterm("first window", {"one"});
  const auto second = desktop.openXterm("second window", {"two"}, {.x = 700});
  desktop.focus(first);
  ASSERT_TRUE(eventually([&] { return recorder->saw(EventKind::activeWindowChanged, first); }));
  auto front = display->frontmost();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->window, first);
  EXPECT_EQ(front->title, "first window");
  EXPECT_GT(front->pid, 0);
  EXPECT_TRUE(front->app.id == "xterm" || front->app.id == "debian-xterm" ||
              front->app.id == "exec:xterm")
      << front->app.id;
  EXPECT_FALSE(front->bounds.empty());

  desktop.focus(second);
  ASSERT_TRUE(eventually([&] { return recorder->saw(EventKind::activeWindowChanged, second); }));
  desktop.setTitle(second, "renamed «ü»");
  ASSERT_TRUE(eventually([&] { return recorder->saw(EventKind::titleChanged, second); }));
  EXPECT_EQ(display->windowTitle(second), "renamed «ü»");
  // The first window is no longer watched: its title changes say nothing.
  desktop.setTitle(first, "quiet");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(recorder->saw(EventKind::titleChanged, first));

  subscription.reset();
  const auto before = [&] {
    std::lock_guard lock(recorder->mutex);
    return recorder->events.size();
  }();
  desktop.focus(first);
  std::this_thread::sleep_for(300ms);
  std::lock_guard lock(recorder->mutex);
  EXPECT_EQ(recorder->events.size(), before);

  // The stacking list knows both windows' owners.
  int xterms = 0;
  for (const auto& w : display->stacking())
    if (w.client == first || w.client == second) {
      ++xterms;
      EXPECT_EQ(w.pid, display->windowPid(w.client));
      EXPECT_GT(w.pid, 0);
    }
  EXPECT_EQ(xterms, 2);
  EXPECT_TRUE(display->idleTime());
}

TEST(X11Display, MonitorsAndTheActiveOne) {
  Desktop desktop({.width = 1920, .height = 1080});
  auto display = Display::open();
  auto recorder = std::make_shared<Recorder>();
  auto subscription = display->subscribe([recorder](const Event& e) { (*recorder)(e); });
  ASSERT_EQ(display->monitors().size(), 1u);
  desktop.addMonitor("LEFT", 0, 0, 960, 1080);
  desktop.addMonitor("RIGHT", 960, 0, 960, 1080);
  ASSERT_TRUE(eventually([&] { return recorder->saw(EventKind::monitorsChanged); }));
  MonitorId left = 0, right = 0;
  for (const auto& m : display->monitors()) {
    if (m.name == "LEFT") left = m.id;
    if (m.name == "RIGHT") right = m.id;
  }
  ASSERT_NE(left, 0u);
  ASSERT_NE(right, 0u);
  const auto a = desktop.openXterm("on the left", {"l"}, {.x = 50, .columns = 40});
  const auto b = desktop.openXterm("on the right", {"r"}, {.x = 1200, .columns = 40});
  desktop.focus(a);
  EXPECT_TRUE(eventually([&] { return display->activeMonitor() == left; }));
  desktop.focus(b);
  EXPECT_TRUE(eventually([&] { return display->activeMonitor() == right; }));
  desktop.movePointer(1500, 500);
  EXPECT_EQ(display->monitorUnderPointer(), right);
}

TEST(X11Grabber, GrabsOpaqueScaledPictures) {
  Desktop desktop({.width = 1280, .height = 720});
  auto display = Display::open();
  desktop.openXterm("white", {"text"}, {.x = 0, .y = 0, .columns = 120, .rows = 40});
  Grabber grabber(display);
  EXPECT_TRUE(grabber.usesSharedMemory());
  tovi::pixels::PixelBufferPool pool;
  auto full = grabber.grab({0, 0, 1280, 720}, 1280, 720, pool);
  ASSERT_EQ(full->width(), 1280);
  int white = 0;
  for (int y = 0; y < 720; y += 7)
    for (int x = 0; x < 1280; x += 7) {
      const std::uint8_t* p = full->row(y) + 4 * x;
      ASSERT_EQ(p[3], 255);
      white += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
  EXPECT_GT(white, 1000);
  auto half = grabber.grab({0, 0, 1280, 720}, 640, 360, pool);
  EXPECT_EQ(half->width(), 640);
  EXPECT_EQ(half->height(), 360);
  EXPECT_EQ(half->row(359)[4 * 639 + 3], 255);
  EXPECT_THROW(grabber.grab({1200, 700, 500, 500}, 500, 500, pool), X11Error);  // off the screen
}
