/*
 * Tests FrameReader on files from SegmentWriter and HevcMp4Writer. They cover the accuracy of
 * every stored frame forwards and backwards, scaling, a segment read while it grows, the recency
 * cache of open files, and the retry-then-log path on failure.
 */
#include "tovi/media/hevc_writer.h"
#include "tovi/media/media_error.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/video/frame_reader.h"
#include "tovi/video/segment_writer.h"

#include "video_test_util.h"

#include <gmock/gmock.h>

#include <cstring>

namespace tovi::video {
namespace {

using media::testing::desktopScene;
using media::testing::psnr;
using namespace std::chrono_literals;
using test::run;
namespace fs = std::filesystem;

// A fixed start time, so frame times and pts are repeatable.
const WallTime t0 = std::chrono::system_clock::from_time_t(1772874307);

// Copies row by row because bytesPerLine may be larger than width times 4.
media::BgraImage toBgra(const model::MemoryImage& image) {
  media::BgraImage out = media::BgraImage::make(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(out.row(y),
                image.pixels.constData() + static_cast<std::ptrdiff_t>(y) * image.bytesPerLine,
                static_cast<std::size_t>(image.width) * 4);
  return out;
}

class FrameReaderTest : public test::VideoTest {
 protected:
  // The default edge of 4096 is larger than any test picture, so no scaling happens.
  model::MemoryImage image(const fs::path& file, std::int64_t pts, int maxPixelSize = 4096) {
    return run(pool_, reader_.image(file, pts, maxPixelSize));
  }
  // A small finished file of `count` pictures one second apart.
  fs::path smallFile(const std::string& name, int count = 2) {
    // Pictures sit at pts 0, 1000, and so on, so a time such as 500 falls between two frames.
    const fs::path file = dir_ / name;
    media::HevcMp4Writer writer(file, 128, 72, HevcSettings::encoderSettings(Compression::faster));
    for (int i = 0; i < count; ++i) writer.write(desktopScene(128, 72, i).view(), i * 1000);
    writer.finish();
    return file;
  }

  FrameReader reader_{pool_};
  runtime::ManualClock clock_;
};

TEST_F(FrameReaderTest, EveryStoredTimeReadsBackItsPicture) {
  for (const Compression compression : allCompressions) {
    auto writer = SegmentWriter::create(dir_, compression, 300, clock_, pool_);
    std::vector<std::pair<std::int64_t, media::BgraImage>> stored;
    std::string path;
    for (int i = 0; i < 24; ++i) {
      media::BgraImage picture = desktopScene(960, 540, i, 9);
      const AppendResult r =
          run(pool_,
              writer->append({picture.view(), t0 + std::chrono::milliseconds(i * 2000 + i % 7)}));
      path = r.segment.relativePath;
      stored.emplace_back(r.ptsMilliseconds, std::move(picture));
    }
    const auto finished = run(pool_, writer->finish());
    ASSERT_TRUE(finished);
    // In order (a forward scrub), then backwards.
    for (const auto& [pts, picture] : stored)
      EXPECT_GT(psnr(toBgra(image(dir_ / path, pts)), picture), 35.0)
          << rawValue(compression) << " at " << pts;
    for (int i = static_cast<int>(stored.size()) - 1; i >= 0; i -= 3)
      EXPECT_GT(psnr(toBgra(image(dir_ / path, stored[i].first)), stored[i].second), 35.0)
          << "at " << stored[i].first;
    // Scaled to the largest edge asked for, never below 32.
    const model::MemoryImage thumb = image(dir_ / path, stored[5].first, 320);
    EXPECT_EQ(thumb.width, 320);
    EXPECT_EQ(thumb.height, 180);
    EXPECT_EQ(image(dir_ / path, stored[5].first, 0).width, 32);
    EXPECT_EQ(image(dir_ / path, stored[5].first, -4).height, 18);
  }
}

TEST_F(FrameReaderTest, ASegmentStillBeingWrittenReadsAsItGrows) {
  auto writer = SegmentWriter::create(dir_, Compression::faster, 300, clock_, pool_);
  std::vector<media::BgraImage> pictures;
  std::string path;
  for (int i = 0; i < 12; ++i) {  // 0 .. 11 s: the first fragment (0 .. 9 s) is in the file
    pictures.push_back(desktopScene(640, 360, i));
    path = run(pool_, writer->append({pictures.back().view(), t0 + std::chrono::seconds(i)}))
               .segment.relativePath;
  }
  const fs::path file = dir_ / path;
  // The picture at 9 s is already in the file; the one at 11 s is still waiting in the encoder, so
  // reading it throws.
  EXPECT_GT(psnr(toBgra(image(file, 9000)), pictures[9]), 35.0);
  EXPECT_THROW(image(file, 11000), media::MediaError);
  // The fragment timer writes the waiting pictures; the grown file is opened again.
  ASSERT_TRUE(test::eventually([&] { return clock_.sleeperCount() > 0; }));
  clock_.advance(10s);
  ASSERT_TRUE(test::eventually([&] {
    try {
      return psnr(toBgra(image(file, 11000)), pictures[11]) > 35.0;
    } catch (const media::MediaError&) {
      return false;
    }
  }));
  EXPECT_GT(psnr(toBgra(image(file, 10000)), pictures[10]), 35.0);
  run(pool_, writer->finish());
}

TEST_F(FrameReaderTest, KeepsTheFourMostRecentlyUsedFilesOpen) {
  std::vector<fs::path> f;
  for (int i = 0; i < 5; ++i) f.push_back(smallFile("f" + std::to_string(i) + ".mp4"));
  // Opens four files in order, which fills the cache.
  for (int i = 0; i < 4; ++i) image(f[i], 0, 64);
  image(f[0], 1000, 64);  // used again: now the most recent
  EXPECT_EQ(run(pool_, reader_.openFiles()), (std::vector<fs::path>{f[1], f[2], f[3], f[0]}));
  image(f[4], 0, 64);  // a fifth file: the least recently used goes
  EXPECT_EQ(run(pool_, reader_.openFiles()), (std::vector<fs::path>{f[2], f[3], f[0], f[4]}));
  run(pool_, reader_.invalidate());
  EXPECT_TRUE(run(pool_, reader_.openFiles()).empty());
  // After invalidate, the file is opened again; 128x72 scaled to an edge of 64 is 64 wide.
  EXPECT_EQ(image(f[1], 1000, 64).width, 64);
}

TEST_F(FrameReaderTest, AFailedReadIsTriedOnceMoreThenLogged) {
  const fs::path missing = dir_ / "missing.mp4";
  // Both attempts fail on the missing file, and exactly one line is logged for the pair.
  EXPECT_THROW(image(missing, 0), media::MediaError);
  EXPECT_THAT(logLines(), ::testing::ElementsAre(::testing::StartsWith(
                              "FrameReader: Reading missing.mp4 at 0 ms failed: ")));
  const fs::path file = smallFile("a.mp4");
  try {
    // 500 ms falls between two stored frames; one more log line, for two in total, shows the retry
    // also failed and was logged once.
    image(file, 500);
    ADD_FAILURE() << "a picture between two frames";
  } catch (const media::MediaError& e) {
    EXPECT_TRUE(e.isMissingPicture());
  }
  EXPECT_EQ(logLines().size(), 2u);
}

}  // namespace
}  // namespace tovi::video
