#include "tovi/capture/capture_service.h"
#include "tovi/capture/x11_screen_capture.h"
#include "tovi/desktop/desktop.h"
#include "tovi/x11/display.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace tovi::capture;
using namespace std::chrono_literals;
using tovi::desktop::Desktop;
using tovi::x11::Rect;

namespace {

template <class T>
T runOn(asio::thread_pool& pool, asio::awaitable<T> op) {
  auto f = asio::co_spawn(pool, std::move(op), asio::use_future);
  if (f.wait_for(60s) != std::future_status::ready) std::abort();
  return f.get();
}

std::optional<CapturedFrame> nextFrame(asio::thread_pool& pool,
                                       tovi::runtime::Stream<CapturedFrame>& frames) {
  return runOn(pool, frames.next());
}

// Counts pixels of `r` (root coordinates, frame at scale 1) that are not pure black.
int litPixels(const tovi::pixels::PixelBuffer& b, Rect r) {
  int lit = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, b.height()); ++y)
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, b.width()); ++x) {
      const std::uint8_t* p = b.row(y) + 4 * x;
      lit += (p[0] | p[1] | p[2]) != 0;
    }
  return lit;
}

// A window of this very process, white, at a place of the screen; a popup when asked.
struct OwnWindow {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t id = 0;
  OwnWindow(Rect r, bool popup) {
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    id = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->white_pixel, popup ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, std::int16_t(r.x),
                      std::int16_t(r.y), std::uint16_t(r.width), std::uint16_t(r.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, id);
    xcb_flush(c);
  }
  ~OwnWindow() { xcb_disconnect(c); }
};

struct Fixture {
  asio::thread_pool pool{2};
  std::shared_ptr<tovi::x11::Display> display;
  std::shared_ptr<X11ScreenCapture> screen;
  std::shared_ptr<CaptureService> service;
  std::optional<tovi::runtime::Stream<CapturedFrame>> frames;

  explicit Fixture(std::shared_ptr<tovi::x11::AppIdentityResolver> resolver = nullptr) {
    display = tovi::x11::Display::open({}, std::move(resolver));
    screen = std::make_shared<X11ScreenCapture>(display);
  }
  void start(CaptureServiceConfiguration c) {
    service = CaptureService::make(screen, std::move(c), tovi::runtime::processClock(), pool);
    frames.emplace(service->takeFrames());
    runOn(pool, service->start());
  }
  std::optional<CapturedFrame> next() { return nextFrame(pool, *frames); }
  ~Fixture() {
    if (service) runOn(pool, service->stop());
    frames.reset();
    service.reset();
    pool.join();
  }
};

}  // namespace

TEST(CaptureOnX11, FramesComeAtTheInterval) {
  Desktop desktop({.width = 1280, .height = 720});
  desktop.openXterm("busy", {"text"});
  Fixture f;
  f.start(CaptureServiceConfiguration(0.25));
  ASSERT_TRUE(f.next());
  const auto began = std::chrono::steady_clock::now();
  int count = 0;
  while (std::chrono::steady_clock::now() - began < 3s) {
    auto frame = f.next();
    ASSERT_TRUE(frame);
    ++count;
    EXPECT_EQ(frame->pixelBuffer->width(), 1280);
    EXPECT_EQ(frame->pixelBuffer->height(), 720);
  }
  // Twelve intervals in three seconds; a loaded machine may lose one or two.
  EXPECT_GE(count, 8);
  EXPECT_LE(count, 14);
}

TEST(CaptureOnX11, ExcludedAndOwnWindowsAreBlack) {
  Desktop desktop({.width = 1280, .height = 720});
  const std::filesystem::path apps = desktop.scratch() + "/applications";
  std::filesystem::create_directories(apps);
  std::ofstream(apps / "org.example.Secret.desktop")
      << "[Desktop Entry]\nName=Secret\nStartupWMClass=SecretApp\n";
  auto resolver =
      std::make_shared<tovi::x11::AppIdentityResolver>(std::vector<std::filesystem::path>{apps});

  auto secretProcess = desktop.spawn({"xterm", "-name", "secretapp", "-class", "SecretApp", "-T",
                                      "secret", "-geometry", "60x20+40+40", "-bg", "white", "-fg",
                                      "black", "-e", "sleep", "100000"});
  ASSERT_EQ(desktop.run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^secret$"},
                        nullptr, 20s),
            0);
  const auto open =
      desktop.openXterm("open", {"visible"}, {.x = 300, .y = 150, .columns = 50, .rows = 15});
  desktop.focus(open);
  OwnWindow own({800, 400, 200, 150}, false);
  OwnWindow popup({1050, 420, 120, 120}, true);

  Fixture f(resolver);
  std::string out;
  desktop.run({"xdotool", "search", "--name", "^secret$"}, &out);
  const auto secret = std::uint32_t(std::stoul(out));
  ASSERT_EQ(f.display->identify(secret).id, "org.example.Secret");
  const Rect secretBounds = *f.display->windowBounds(secret);
  const Rect openBounds = *f.display->windowBounds(open);
  const Rect ownBounds = *f.display->windowBounds(own.id);

  f.start(CaptureServiceConfiguration(0.2, {"org.example.Secret"}));
  std::optional<CapturedFrame> frame;
  for (int i = 0; i < 3; ++i) frame = f.next();  // settled: every window drawn
  ASSERT_TRUE(frame);
  const auto& b = *frame->pixelBuffer;
  // The secret window is black where it can be seen, the open one above it is not.
  const Rect overlap = secretBounds.intersected(openBounds);
  ASSERT_FALSE(overlap.empty());
  EXPECT_EQ(litPixels(b, {secretBounds.x, secretBounds.y, secretBounds.width,
                          overlap.y - secretBounds.y}),
            0);
  EXPECT_EQ(litPixels(b, {secretBounds.x, secretBounds.y, overlap.x - secretBounds.x,
                          secretBounds.height}),
            0);
  EXPECT_GT(litPixels(b, overlap), overlap.area() / 2);
  EXPECT_GT(litPixels(b, openBounds), openBounds.area() / 2);
  // This process's own window and popup.
  EXPECT_EQ(litPixels(b, ownBounds), 0);
  EXPECT_EQ(litPixels(b, {1050, 420, 120, 120}), 0);
  EXPECT_GT(litPixels(b, {0, 0, 1280, 720}), 0);
  secretProcess.stop();
}

TEST(CaptureOnX11, FollowsTheFocusedWindowToTheOtherMonitor) {
  Desktop desktop({.width = 1920, .height = 1080});
  desktop.addMonitor("LEFT", 0, 0, 960, 1080);
  desktop.addMonitor("RIGHT", 960, 0, 960, 1080);
  const auto left = desktop.openXterm("left", {"l"}, {.x = 60, .columns = 40});
  const auto right = desktop.openXterm("right", {"r"}, {.x = 1200, .columns = 40});
  desktop.focus(left);
  Fixture f;
  tovi::x11::MonitorId leftId = 0, rightId = 0;
  for (const auto& m : f.display->monitors()) {
    if (m.name == "LEFT") leftId = m.id;
    if (m.name == "RIGHT") rightId = m.id;
  }
  f.start(CaptureServiceConfiguration(0.1));
  auto frame = f.next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->displayID, leftId);
  EXPECT_EQ(frame->pixelBuffer->width(), 960);

  desktop.focus(right);
  const auto focused = std::chrono::steady_clock::now();
  do {
    frame = f.next();
    ASSERT_TRUE(frame);
  } while (frame->displayID != rightId && std::chrono::steady_clock::now() - focused < 10s);
  const auto took = std::chrono::steady_clock::now() - focused;
  EXPECT_EQ(frame->displayID, rightId);
  // Polled once a second; a loaded machine gets some slack.
  EXPECT_LT(took, 2500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                          << " ms";
}

TEST(CaptureOnX11, WideMonitorsAreScaledTo2560) {
  Desktop desktop({.width = 3024, .height = 1964});
  desktop.openXterm("wide", {"text"});
  Fixture f;
  f.start(CaptureServiceConfiguration(0.2));
  auto frame = f.next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixelBuffer->width(), 2560);
  EXPECT_EQ(frame->pixelBuffer->height(), 1662);
  EXPECT_EQ(frame->pixelBuffer->row(1661)[4 * 2559 + 3], 255);
}
