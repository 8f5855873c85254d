#include "tovi/capture/thumbnailer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tovi::capture;
using tovi::pixels::PixelBuffer;

namespace {

void fill(PixelBuffer& b, std::uint8_t blue, std::uint8_t green, std::uint8_t red,
          std::uint8_t alpha) {
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      std::uint8_t* p = b.row(y) + 4 * x;
      p[0] = blue, p[1] = green, p[2] = red, p[3] = alpha;
    }
}

void setPixel(PixelBuffer& b, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t bl) {
  std::uint8_t* p = b.row(y) + 4 * x;
  p[0] = bl, p[1] = g, p[2] = r, p[3] = 0;
}

int luma(int r, int g, int b) { return (2126 * r + 7152 * g + 722 * b + 5000) / 10000; }

}  // namespace

TEST(Thumbnailer, UniformPicturesGiveTheGoldenBytes) {
  struct Case {
    std::uint8_t b, g, r, a;
    std::uint8_t expected;
  } cases[] = {
      {255, 255, 255, 255, 255}, {255, 255, 255, 0, 255}, {0, 0, 0, 255, 0},
      {0, 0, 255, 7, 54},        {0, 255, 0, 255, 182},   {255, 0, 0, 255, 18},
      {128, 128, 128, 255, 128},
  };
  Thumbnailer t;
  for (int size : {0, 1}) {
    PixelBuffer frame(size ? 1920 : 100, size ? 1080 : 50);  // cell averages and the nearest path
    for (const auto& c : cases) {
      fill(frame, c.b, c.g, c.r, c.a);
      const Thumbnail th = t.thumbnail(frame);
      ASSERT_EQ(th.width, 160);
      ASSERT_EQ(th.height, 90);
      ASSERT_EQ(th.luma.size(), 14400u);
      for (auto v : th.luma)
        ASSERT_EQ(v, c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
  }
}

TEST(Thumbnailer, SamplesEverySecondPixelFromEachCellStart) {
  Thumbnailer t;
  PixelBuffer f(1000, 90);
  EXPECT_NO_THROW(t.thumbnail(f));
  const std::vector<int> firstStarts(t.columnStarts().begin(), t.columnStarts().begin() + 6);
  EXPECT_EQ(firstStarts, (std::vector<int>{0, 6, 12, 18, 25, 31}));
  EXPECT_EQ(t.columnSamples()[3], 4);  // columns 18..24: 18, 20, 22, 24
  EXPECT_EQ(t.columnSamples()[4], 3);  // columns 25..30: 25, 27, 29
  // Only the sampled columns of the cell at 25 count: make 26 and 28 white, the rest black.
  setPixel(f, 26, 0, 255, 255, 255);
  setPixel(f, 28, 0, 255, 255, 255);
  EXPECT_EQ(t.thumbnail(f).luma[4], 0);
  setPixel(f, 27, 0, 255, 255, 255);
  EXPECT_EQ(t.thumbnail(f).luma[4], 85);  // one of three sampled pixels white: 255 / 3

  struct Size {
    int w, h, cell;
  } sizes[] = {{160, 90, 1}, {320, 180, 2}, {480, 270, 3}};
  for (const auto& s : sizes) {
    PixelBuffer b(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        setPixel(b, x, y, std::uint8_t(x * 7 % 256), std::uint8_t(y * 13 % 256),
                 std::uint8_t((x + y) % 256));
    const Thumbnail th = t.thumbnail(b);
    for (int r = 0; r < 90; r += 17)
      for (int c = 0; c < 160; c += 23) {
        int sum = 0, n = 0;
        for (int dy = 0; dy < s.cell; dy += 2)
          for (int dx = 0; dx < s.cell; dx += 2) {
            const int x = c * s.cell + dx, y = r * s.cell + dy;
            sum += 2126 * (x * 7 % 256) + 7152 * (y * 13 % 256) + 722 * ((x + y) % 256);
            ++n;
          }
        EXPECT_EQ(th.luma[160 * r + c], (sum + 5000 * n) / (10000 * n))
            << s.w << " cell " << r << "," << c;
      }
  }
}

TEST(Thumbnailer, SmallFramesTakeTheNearestPixel) {
  Thumbnailer t;
  for (auto [w, h] : {std::pair{100, 50}, std::pair{159, 1000}}) {
    PixelBuffer b(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) setPixel(b, x, y, std::uint8_t(x), std::uint8_t(y % 256), 9);
    const Thumbnail th = t.thumbnail(b);
    for (int r : {0, 45, 89})
      for (int c : {0, 80, 159}) {
        const int x = std::min(w * c / 160, w - 1), y = std::min(h * r / 90, h - 1);
        EXPECT_EQ(th.luma[160 * r + c], luma(x, y % 256, 9)) << w << "x" << h;
      }
  }
}

TEST(Thumbnailer, RefusesOtherFormatsAndEmptyFrames) {
  Thumbnailer t;
  PixelBuffer yuv(320, 180, tovi::pixels::k420v);
  try {
    t.thumbnail(yuv);
    FAIL();
  } catch (const ThumbnailerError& e) {
    EXPECT_EQ(e, ThumbnailerError::unsupportedPixelFormat(875704438));
    EXPECT_STREQ(e.what(), "Unsupported pixel format 875704438.");
  }
  PixelBuffer empty(0, 90);
  try {
    t.thumbnail(empty);
    FAIL();
  } catch (const ThumbnailerError& e) {
    EXPECT_EQ(e.kind(), ThumbnailerError::Kind::missingBaseAddress);
    EXPECT_STREQ(e.what(), "The pixel buffer has no base address.");
  }
}

TEST(Thumbnailer, AlternatingSizesMatchAFreshThumbnailer) {
  Thumbnailer reused;
  PixelBuffer big(1920, 1080), small(1000, 600);
  for (auto* b : {&big, &small})
    for (int y = 0; y < b->height(); ++y)
      for (int x = 0; x < b->width(); ++x)
        setPixel(*b, x, y, std::uint8_t(x ^ y), std::uint8_t(x * y), std::uint8_t(x + 3 * y));
  for (int round = 0; round < 2; ++round)
    for (auto* b : {&big, &small}) {
      Thumbnailer fresh;
      EXPECT_EQ(reused.thumbnail(*b), fresh.thumbnail(*b));
    }
  EXPECT_EQ(reused.rowSumsSize(), 1080u * 160u);  // never shrinks
}
