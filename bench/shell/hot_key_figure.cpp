/*
 * Times a key chord from outside the application. pressAndWatch opens its own X connection and
 * hashes the middle half of the root window with digest. It then sends the presses and releases
 * through XTest and polls that hash about every 2 ms. The first differing hash sets firstMs, and
 * the last change before 400 ms of stillness sets settledMs. Watching stops after 3 s at most.
 */
#include "hot_key_figure.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace tovi::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to fractional milliseconds, so 2500 µs gives 2.5.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A digest of the middle half of the screen, every fourth pixel.
std::uint64_t digest(Display* display) {
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  // The rectangle starts a quarter of the way in on each axis and is half the screen in size; on
  // 1920x1080 it is 960x540 at (480, 270).
  XImage* image = XGetImage(display, RootWindow(display, screen), width / 4, height / 4, width / 2,
                            height / 2, AllPlanes, ZPixmap);
  // A failed grab hashes as 0, so grabs that keep failing read as an unchanged screen.
  if (!image) return 0;
  std::uint64_t hash = 1469598103934665603ull;
  // Sampling every fourth pixel on both axes hashes 240x135 pixels of a 960x540 grab, folding each
  // one in by xor and then multiply.
  for (int y = 0; y < image->height; y += 4)
    for (int x = 0; x < image->width; x += 4)
      hash = (hash ^ XGetPixel(image, x, y)) * 1099511628211ull;
  XDestroyImage(image);
  return hash;
}

}  // namespace

ScreenChange pressAndWatch(const std::string& name, const char* const* keys, int count) {
  ScreenChange result;
  Display* display = XOpenDisplay(name.c_str());
  // Without a display both fields stay at -1.
  if (!display) return result;
  std::vector<KeyCode> codes;
  for (int i = 0; i < count; ++i)
    codes.push_back(XKeysymToKeycode(display, XStringToKeysym(keys[i])));
  const std::uint64_t before = digest(display);
  const auto start = Clock::now();
  // Keys go down in the given order and come up in reverse, so the modifiers are held while the
  // last key is pressed and released.
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XFlush(display);
  std::uint64_t last = before;
  auto lastChange = start;
  while (Clock::now() - start < std::chrono::seconds(3)) {
    const std::uint64_t now = digest(display);
    const auto at = Clock::now();
    if (now != last) {
      if (result.firstMs < 0) result.firstMs = ms(at - start);
      last = now;
      lastChange = at;
    } else if (result.firstMs >= 0 && at - lastChange > std::chrono::milliseconds(400)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // settledMs is the time of the last change, not of the break, so the 400 ms quiet window is not
  // counted in it.
  if (result.firstMs >= 0) result.settledMs = ms(lastChange - start);
  XCloseDisplay(display);
  return result;
}

}  // namespace tovi::bench
