/*
 * Test helpers that draw deterministic synthetic desktop pictures from filled rectangles, compare
 * pictures by PSNR, and capture a command's output. desktopScene() paints a gradient, a panel, two
 * windows and a clock. window() lays out rows of word bars whose counts and lengths come from
 * mix() of the seed, the line and the scroll, so a step always gives the same picture.
 */
#include "tovi/media/testing/screens.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tovi::media::testing {

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// The rectangle is clipped to the image, e.g. x0 = -4 with w = 10 covers columns 0 to 5; alpha is
// always 255.
void fill(BgraImage& image, int x0, int y0, int w, int h, Rgb c) {
  const int x1 = std::min(image.width, x0 + w);
  const int y1 = std::min(image.height, y0 + h);
  for (int y = std::max(0, y0); y < y1; ++y) {
    std::uint8_t* p = image.row(y) + std::max(0, x0) * 4;
    for (int x = std::max(0, x0); x < x1; ++x, p += 4) {
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = 255;
    }
  }
}

// Scrambles the bits of `v` with xor-shifts and multiplies, so neighbouring ids give unrelated
// word counts and lengths.
std::uint32_t mix(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  v ^= v >> 16;
  return v;
}

constexpr std::array<Rgb, 5> kAccents{
    {{52, 101, 164}, {204, 0, 0}, {78, 154, 6}, {117, 80, 123}, {196, 160, 0}}};

// A window with a title bar and lines of words; `scroll` shifts its text by whole lines and
// `typed` words of the last line are visible.
void window(BgraImage& image, int x, int y, int w, int h, int seed, int scroll, int typed) {
  // Example: a height of 1620 gives 3, rounded down to 2; 2160 gives 4.
  const int unit = std::max(2, image.height / 540) & ~1;  // 2 px at 1080p, scales with the screen
  fill(image, x - unit, y - unit, w + 2 * unit, h + 2 * unit, {60, 60, 60});
  fill(image, x, y, w, h, {250, 250, 250});
  fill(image, x, y, w, 14 * unit, {230, 230, 232});
  fill(image, x + 4 * unit, y + 4 * unit, 6 * unit, 6 * unit,
       kAccents[static_cast<std::size_t>(seed) % kAccents.size()]);
  const int lineHeight = 10 * unit;
  // Example: h = 270 with unit 2 leaves (270 - 40) / 20 = 11 lines below the title bar.
  const int lines = (h - 20 * unit) / lineHeight;
  for (int line = 0; line < lines; ++line) {
    // Adding `scroll` makes line n show what line n + 1 showed one scroll earlier, so the text
    // moves up a line per step.
    const std::uint32_t id = static_cast<std::uint32_t>(seed * 1000 + line + scroll);
    int cx = x + 6 * unit;
    const int cy = y + 18 * unit + line * lineHeight;
    const int words = 2 + static_cast<int>(mix(id) % 12);
    const int shown = line == lines - 1 ? std::min(words, typed) : words;
    for (int word = 0; word < shown; ++word) {
      const int length =
          (2 + static_cast<int>(mix(id * 31 + static_cast<std::uint32_t>(word)) % 9)) * 3 * unit;
      // A word that would cross the right margin ends its line.
      if (cx + length > x + w - 6 * unit) break;
      // About one word in 17 is drawn blue, as a link.
      const bool link = mix(id + static_cast<std::uint32_t>(word) * 7) % 17 == 0;
      fill(image, cx, cy, length, 6 * unit, link ? Rgb{26, 95, 180} : Rgb{40, 40, 40});
      cx += length + 3 * unit;
    }
  }
}

}  // namespace

BgraImage desktopScene(int width, int height, int step, int switchEvery) {
  BgraImage image = BgraImage::make(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = image.row(y);
    for (int x = 0; x < width; ++x, p += 4) {
      // The max(1, ...) guards keep a zero size from dividing by zero.
      p[0] = static_cast<std::uint8_t>(120 + 100 * y / std::max(1, height));
      p[1] = static_cast<std::uint8_t>(60 + 80 * x / std::max(1, width));
      p[2] = static_cast<std::uint8_t>(40 + 40 * (x + y) / std::max(1, width + height));
      p[3] = 255;
    }
  }
  const int unit = std::max(2, height / 540) & ~1;
  fill(image, 0, 0, width, 12 * unit, {30, 30, 30});  // the panel
  // A non-positive switchEvery keeps one scene, with `within` growing with `step`.
  const int scene = switchEvery > 0 ? step / switchEvery : 0;
  const int within = switchEvery > 0 ? step % switchEvery : step;
  // Two windows; the one in front changes with the scene and its text moves with each step.
  const int w = (width * 3 / 5) & ~1;
  const int h = (height * 3 / 4) & ~1;
  const int back = (scene + 1) % 3;
  window(image, (width / 12) & ~1, (height / 8) & ~1, w, h, back, 0, 99);
  // The text scrolls one line every 4 steps and the last line shows 1, 4, 7 or 10 words; e.g.
  // within = 5 gives scroll 1 and 4 words.
  window(image, (width / 3) & ~1, (height / 6) & ~1, w, h, scene % 3 + 3 * (scene / 3), within / 4,
         within % 4 * 3 + 1);
  fill(image, width - 40 * unit, 2 * unit, 30 * unit, 8 * unit,
       {200, 200, 200});  // a clock in the panel
  // The clock's hand moves 3 units a step and returns every 10 steps.
  fill(image, width - 40 * unit + (step % 10) * 3 * unit, 2 * unit, 2 * unit, 8 * unit,
       {30, 30, 30});
  return image;
}

// The alpha byte (x % 4 == 3) is skipped. Example: every colour byte off by 1 gives an MSE of 1
// and 10 log10(65025), about 48.1 dB.
double psnr(const BgraImage& a, const BgraImage& b) {
  if (a.width != b.width || a.height != b.height)
    throw std::invalid_argument("pictures of different sizes");
  double sum = 0;
  for (int y = 0; y < a.height; ++y) {
    const std::uint8_t* p = a.row(y);
    const std::uint8_t* q = b.row(y);
    for (int x = 0; x < a.width * 4; ++x) {
      if (x % 4 == 3) continue;
      const double d = static_cast<double>(p[x]) - q[x];
      sum += d * d;
    }
  }
  const double mse = sum / (3.0 * a.width * a.height);
  // Identical pictures would give an infinite ratio, so 99 stands in.
  if (mse == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / mse);
}

std::string runCommand(const std::string& command) {
  // popen runs the command through the shell, and pclose is the deleter; standard output is read
  // to its end.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

}  // namespace tovi::media::testing
