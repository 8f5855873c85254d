// The recorder's recent previews: their size, age and byte limits, LZ4 and what an erase removes.
#include "tovi/recording/recent_frames.h"

#include <gtest/gtest.h>

#include <random>

namespace tovi::recording::test {
namespace {

using namespace std::chrono_literals;

struct Clock {
  // A fixed start instant. The RecentFrames under test reads `now` through its lambda, so tests
  // age entries by moving `now` instead of waiting.
  capture::WallTime now = capture::WallTime(std::chrono::milliseconds(1'700'000'000'000));
};

// Fills 4 bytes per pixel, either with a repeating 7-level pattern that compresses well or with
// seeded random bytes that don't. The seed depends on the size, so equal sizes give equal noise.
capture::CapturedFrame frameOf(int width, int height, capture::WallTime at, bool noise = false) {
  capture::CapturedFrame f;
  f.pixelBuffer = std::make_shared<pixels::PixelBuffer>(width, height);
  std::mt19937 random(width * 31 + height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = f.pixelBuffer->row(y);
    for (int x = 0; x < width * 4; ++x) {
      row[x] = noise ? std::uint8_t(random()) : std::uint8_t((x / 4 + y) % 7 * 30);
    }
  }
  f.capturedAt = at;
  return f;
}

TEST(RecentFrames, PreviewsAreAtMost1280PixelsAndOpaque) {
  // 2560x1440 halves to 1280x720, 3x2 stays as it is, and one-pixel-thin frames get no preview at
  // all.
  struct Case {
    int width, height;
    std::optional<std::pair<int, int>> preview;
  } cases[] = {
      {1280, 720, std::pair{1280, 720}}, {2560, 1440, std::pair{1280, 720}},
      {3, 2, std::pair{3, 2}},           {1, 1000, std::nullopt},
      {1000, 1, std::nullopt},
  };
  Clock clock;
  RecentFrames recent([&] { return clock.now; });
  std::int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    recent.insert(++id, frameOf(c.width, c.height, clock.now));
    const auto picture = recent.image(id);
    ASSERT_EQ(picture.has_value(), c.preview.has_value());
    if (!picture) continue;
    EXPECT_EQ(std::pair(picture->width, picture->height), *c.preview);
    EXPECT_EQ(picture->bytesPerLine, picture->width * 4);
    EXPECT_EQ(picture->pixels.size(), qsizetype(picture->width) * 4 * picture->height);
    // The source's fourth byte here is (0+0)%7*30 = 0, yet the preview's is 255: alpha is forced
    // opaque.
    EXPECT_EQ(std::uint8_t(picture->pixels.at(3)), 255);
  }
  // An unscaled picture comes back with its very pixels.
  const auto small = frameOf(3, 2, clock.now);
  recent.insert(++id, small);
  const auto back = recent.image(id);
  ASSERT_TRUE(back);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 12; ++x) {
      // Each fourth byte becomes 255. The other three must equal the source's bytes exactly,
      // because nothing was scaled.
      const std::uint8_t want = x % 4 == 3 ? 255 : small.pixelBuffer->row(y)[x];
      EXPECT_EQ(std::uint8_t(back->pixels.at(y * 12 + x)), want);
    }
  }
}

TEST(RecentFrames, PicturesThatDoNotCompressAreKeptRawAndReadBackUnchanged) {
  Clock clock;
  RecentFrames recent([&] { return clock.now; });
  const auto noise = frameOf(64, 64, clock.now, true);
  recent.insert(1, noise);
  recent.insert(2, frameOf(640, 360, clock.now));
  // Random bytes do not shrink under compression, so entry 1 is stored raw. The patterned 640x360
  // frame does shrink.
  EXPECT_EQ(recent.isCompressed(1), false);
  EXPECT_EQ(recent.isCompressed(2), true);
  const auto back = recent.image(1);
  ASSERT_TRUE(back);
  for (int i = 0; i < 64 * 64 * 4; ++i) {
    // A 64-pixel row is 256 bytes, so i/256 picks the row and i%256 the byte within it.
    const std::uint8_t want = i % 4 == 3 ? 255 : noise.pixelBuffer->row(i / 256)[i % 256];
    ASSERT_EQ(std::uint8_t(back->pixels.at(i)), want) << i;
  }
  ASSERT_TRUE(recent.image(2));
}

TEST(RecentFrames, AgeCountAndBytesLimitTheEntries) {
  Clock clock;
  RecentFrames recent([&] { return clock.now; });
  // Age is measured when the frame is inserted: 61 s old is refused and 59 s old is kept.
  recent.insert(1, frameOf(16, 16, clock.now - 61s));
  recent.insert(2, frameOf(16, 16, clock.now - 59s));
  EXPECT_FALSE(recent.image(1));
  EXPECT_TRUE(recent.image(2));

  // Entries 2..33 make 32 with a cap of 30, so the two oldest, 2 and 3, are pushed out.
  for (int i = 3; i <= 33; ++i) {
    clock.now += 1s;
    recent.insert(i, frameOf(16, 16, clock.now));
  }
  EXPECT_EQ(recent.size(), 30u);
  EXPECT_FALSE(recent.image(3));

  // Raw 1280 x 720 noise is 3,686,400 bytes: the seventh puts the total over 24 MiB.
  RecentFrames big([&] { return clock.now; });
  // Six raw frames make 22,118,400 bytes. A seventh would make 25,804,800, above 24 MiB
  // (25,165,824), so entry 1 goes.
  for (int i = 1; i <= 7; ++i) big.insert(i, frameOf(1280, 720, clock.now, true));
  EXPECT_EQ(big.size(), 6u);
  EXPECT_LE(big.payloadBytes(), RecentFrames::maxBytes);
  EXPECT_FALSE(big.image(1));
}

TEST(RecentFrames, WhileNothingNewIsStoredTheLast25SecondsStay) {
  Clock clock;
  RecentFrames recent([&] { return clock.now; });
  for (int i = 0; i < 30; ++i) recent.insert(i, frameOf(16, 16, clock.now + i * 1s));
  // After an hour every entry is past the age limit, yet those within 25 s of the newest (29 s)
  // stay: 4 s stays and 3 s goes.
  clock.now += 1h;
  const auto latest = recent.latest();
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->id, 29);
  EXPECT_TRUE(recent.image(4));  // 25 s before the newest
  EXPECT_FALSE(recent.image(3));
  // An id that was never inserted gives no image.
  EXPECT_FALSE(recent.image(99));

  RecentFrames empty([&] { return clock.now; });
  EXPECT_FALSE(empty.latest());
}

TEST(RecentFrames, AnEraseRemovesThePreviewsInItsRangeBoundsIncluded) {
  Clock clock;
  RecentFrames recent([&] { return clock.now; });
  for (int i = 0; i < 4; ++i) recent.insert(i, frameOf(16, 16, clock.now + i * 1s));
  // Frames stamped 1 s and 2 s sit exactly on the bounds and both go. Those at 0 s and 3 s stay.
  recent.discard(CaptureRange{clock.now + 1s, clock.now + 2s});
  EXPECT_TRUE(recent.image(0));
  EXPECT_FALSE(recent.image(1));
  EXPECT_FALSE(recent.image(2));
  EXPECT_TRUE(recent.image(3));
}

}  // namespace
}  // namespace tovi::recording::test
