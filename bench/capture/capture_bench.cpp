// ./dev bench --area capture. Targets per 1080p frame: grab <= 5 ms, thumbnail <= 2 ms.
#include "tovi/capture/thumbnailer.h"
#include "tovi/capture/x11_screen_capture.h"
#include "tovi/desktop/desktop.h"
#include "tovi/x11/display.h"
#include "tovi/x11/grabber.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Fixture shared by every grab benchmark. It is built once, on the first `get()`, through the
// function-local static, so the desktop, its xterms and the display connection are set up outside
// any timed loop.
struct Screen {
  tovi::desktop::Desktop desktop{{.width = 1920, .height = 1080}};
  std::shared_ptr<tovi::x11::Display> display;
  std::shared_ptr<tovi::capture::X11ScreenCapture> capture;
  tovi::capture::ContentFilter filter;
  tovi::capture::StreamConfiguration configuration;

  Screen() {
    // Six xterms are staggered 150 px right and 80 px down each, so the last one sits at (790,
    // 440) and the frame holds overlapping windows rather than an empty screen.
    for (int i = 0; i < 6; ++i)
      desktop.openXterm("window " + std::to_string(i), {"some text to look at"},
                        {.x = 40 + 150 * i, .y = 40 + 80 * i});
    display = tovi::x11::Display::open();
    capture = std::make_shared<tovi::capture::X11ScreenCapture>(display);
    // The filter targets the first monitor the display reports, and it carries a non-empty
    // exclusion list into each `grabOnce` call.
    filter.displayID = display->monitors().front().id;
    filter.excludedBundleIDs = {"org.example.Excluded"};
    configuration.width = 1920;
    configuration.height = 1080;
  }
  static Screen& get() {
    static Screen screen;
    return screen;
  }
};

// What the capture stream does per frame.
void BM_Grab1080p(benchmark::State& state) {
  auto& s = Screen::get();
  for (auto _ : state) {
    auto picture = s.capture->grabOnce(s.filter, s.configuration);
    benchmark::DoNotOptimize(picture);
  }
}

// The shared-memory grab and the copy alone.
void BM_RawGrab1080p(benchmark::State& state) {
  auto& s = Screen::get();
  // The grabber and the pool are made before the loop, so only the grab is timed, and every
  // iteration uses the same pool.
  tovi::x11::Grabber grabber(s.display);
  tovi::pixels::PixelBufferPool pool;
  for (auto _ : state) {
    auto picture = grabber.grab({0, 0, 1920, 1080}, 1920, 1080, pool);
    benchmark::DoNotOptimize(picture);
  }
}

void BM_Thumbnail1080p(benchmark::State& state) {
  // The frame is filled before timing at 4 bytes per pixel (7680 bytes a row), with each byte
  // truncated: x = 10, y = 2 gives 344, stored as 88.
  tovi::pixels::PixelBuffer frame(1920, 1080);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920 * 4; ++x) frame.row(y)[x] = std::uint8_t(x * 31 + y * 17);
  tovi::capture::Thumbnailer thumbnailer;
  for (auto _ : state) {
    auto t = thumbnailer.thumbnail(frame);
    benchmark::DoNotOptimize(t);
  }
}

}  // namespace

BENCHMARK(BM_Grab1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGrab1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail1080p)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
