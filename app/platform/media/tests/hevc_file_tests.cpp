/*
 * Round-trip tests of the writer and reader on temporary files. ffprobe checks the written codec,
 * sizes, colour tags, packet times and durations, and that there are no B pictures. Pictures read
 * back through VideoFileReader are compared by PSNR with their sources, including while the file
 * is still open. Other tests show that bad times, sizes and files are refused. Each test gets its
 * own directory, named by process id and test name, which is removed before and after.
 */
#include "tovi/media/hevc_reader.h"
#include "tovi/media/hevc_writer.h"
#include "tovi/media/media_error.h"
#include "tovi/media/testing/screens.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tovi::media {
namespace {

namespace fs = std::filesystem;
using testing::desktopScene;
using testing::psnr;
using testing::runCommand;

class HevcFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs apart, and the removal clears anything
    // left by an earlier run.
    dir_ = fs::temp_directory_path() /
           ("tovi-media-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

std::string probe(const fs::path& file, const std::string& entries,
                  const std::string& section = "-show_entries") {
  // Only the first video stream is probed, printed as CSV without section names; the path is
  // single-quoted for the shell.
  return runCommand("ffprobe -v error -select_streams v:0 " + section + " " + entries +
                    " -of csv=p=0 '" + file.string() + "'");
}

// Presentation times of the file's packets, in milliseconds, in file order.
std::vector<long> packetTimes(const fs::path& file) {
  std::vector<long> times;
  // Each line holds a packet's pts and dts in seconds, which are rounded to milliseconds, e.g.
  // 2.063 becomes 2063.
  std::istringstream lines(probe(file, "packet=pts_time,dts_time"));
  for (std::string line; std::getline(lines, line);) {
    const auto comma = line.find(',');
    const double pts = std::stod(line.substr(0, comma));
    const double dts = std::stod(line.substr(comma + 1));
    EXPECT_EQ(pts, dts) << "a reordered packet";
    times.push_back(std::lround(pts * 1000));
  }
  return times;
}

// The ultrafast preset, crf 24, and a key frame at least every 10 pictures.
EncoderSettings quick() { return {"ultrafast", 24, 10}; }

TEST_F(HevcFileTest, WritesHevcWithoutReorderingAtTheGivenTimes) {
  const fs::path file = dir_ / "a.mp4";
  // Sparse and uneven, as kept frames are: several fragments of 10 s, a gap of a minute.
  const std::vector<long> times{0, 1, 2000, 2063, 9999, 10000, 14000, 75000, 75001, 90000, 90500};
  {
    // With the default 10 s span, the times form four fragments: 0 to 9999, 10000 and 14000, 75000
    // and 75001, 90000 and 90500.
    HevcMp4Writer writer(file, 320, 180, quick(), {});
    for (std::size_t i = 0; i < times.size(); ++i)
      writer.write(desktopScene(320, 180, static_cast<int>(i)).view(), times[i]);
    writer.finish();
  }
  // The 0 is has_b_frames, which ffprobe prints before pix_fmt.
  EXPECT_EQ(probe(file,
                  "stream=codec_name,width,height,pix_fmt,color_space,color_primaries,color_"
                  "transfer,has_b_frames"),
            "hevc,320,180,0,yuv420p,bt709,bt709,bt709\n");
  EXPECT_EQ(probe(file, "stream=time_base"), "1/1000\n");
  EXPECT_EQ(packetTimes(file), times);
  // No packet is a B picture and none lasts zero time.
  const std::string frames = probe(file, "frame=pict_type");
  EXPECT_EQ(frames.find('B'), std::string::npos) << frames;
  // Every duration must be positive, which the one-millisecond duration set in drain() provides.
  std::istringstream durations(probe(file, "packet=duration"));
  int packets = 0;
  for (std::string line; std::getline(durations, line); ++packets)
    EXPECT_GT(std::stol(line), 0) << "packet " << packets;
  EXPECT_EQ(packets, static_cast<int>(times.size()));
}

TEST_F(HevcFileTest, OddSizesLoseTheirLastColumnAndRow) {
  const fs::path file = dir_ / "odd.mp4";
  HevcMp4Writer writer(file, 321, 181, quick());
  EXPECT_EQ(writer.encodedWidth(), 320);
  EXPECT_EQ(writer.encodedHeight(), 180);
  // The 321 x 181 source is larger than the encoded size and so is accepted.
  writer.write(desktopScene(321, 181, 0).view(), 0);
  writer.finish();
  EXPECT_EQ(probe(file, "stream=width,height"), "320,180\n");
  // A width of 1 rounds down to 0 and is refused.
  EXPECT_THROW(HevcMp4Writer(dir_ / "tiny.mp4", 1, 100, quick()), MediaError);
}

TEST_F(HevcFileTest, EveryPictureReadsBackAtItsTime) {
  const fs::path file = dir_ / "b.mp4";
  std::vector<BgraImage> sources;
  std::vector<long> times;
  {
    HevcMp4Writer writer(file, 640, 360, {"faster", 22, 8});
    for (int i = 0; i < 30; ++i) {
      sources.push_back(desktopScene(640, 360, i, 7));
      // The times are 0, 1501, 3002, 4500 and so on, so the key frames (every 8 pictures) fall at
      // pictures 0, 8, 16 and 24.
      times.push_back(i * 1500 + (i % 3));
      writer.write(sources.back().view(), times.back());
    }
    writer.finish();
  }
  VideoFileReader reader(file);
  EXPECT_EQ(reader.width(), 640);
  // Forward in order: one seek to start, then decoding on.
  for (std::size_t i = 0; i < times.size(); ++i) {
    const BgraImage picture = reader.picture(times[i], 4096);
    ASSERT_EQ(picture.width, 640);
    EXPECT_GT(psnr(picture, sources[i]), 35.0) << "at " << times[i];
  }
  // Example: the seeks are to picture 0, then at pictures 8, 16 and 24, which is 1 + 3.
  EXPECT_EQ(reader.seeks(), 1 + 29 / 8);  // a seek at the start and at each key frame passed
  // Each seek lands on the next picture, so no picture is decoded twice.
  EXPECT_EQ(reader.decodedFrames(), 30);
  // Backward and random: each still the exact picture.
  for (std::size_t i : {29u, 3u, 17u, 16u, 0u, 8u}) {
    EXPECT_GT(psnr(reader.picture(times[i], 4096), sources[i]), 35.0) << "at " << times[i];
  }
  // The same time twice decodes nothing more.
  const auto decoded = reader.decodedFrames();
  // Picture 8 was the last one read, so the frame is reused.
  reader.picture(times[8], 4096);
  EXPECT_EQ(reader.decodedFrames(), decoded);
  // A time between two pictures is no picture.
  try {
    // times[4] + 1 is 6002; decoding reaches 7502, which is past it.
    reader.picture(times[4] + 1, 4096);
    ADD_FAILURE() << "a picture between two frames";
  } catch (const MediaError& e) {
    EXPECT_TRUE(e.isMissingPicture());
  }
  // Scaled to fit the longer edge.
  const BgraImage small = reader.picture(times[2], 160);
  EXPECT_EQ(small.width, 160);
  EXPECT_EQ(small.height, 90);
}

TEST_F(HevcFileTest, AnUnfinishedFileReadsUpToItsLastFragment) {
  const fs::path file = dir_ / "open.mp4";
  auto writer = std::make_unique<HevcMp4Writer>(file, 320, 180, quick());
  // The packet at 12000 lies 12000 ms after the fragment's start at 0, so the first fragment is
  // cut before it.
  for (int i = 0; i < 5; ++i) writer->write(desktopScene(320, 180, i).view(), i * 3000);  // 0..12 s
  // The packet at 12 s opened a second fragment; the first (0..9 s) is in the file.
  EXPECT_EQ(writer->waitingPackets(), 1);
  {
    VideoFileReader reader(file);
    EXPECT_GT(psnr(reader.picture(9000, 4096), desktopScene(320, 180, 3)), 35.0);
    // The fragment holding 12000 is not in the file yet.
    EXPECT_THROW(reader.picture(12000, 4096), MediaError);
  }
  writer->flushFragment();
  EXPECT_EQ(writer->waitingPackets(), 0);
  VideoFileReader reader(file);
  EXPECT_GT(psnr(reader.picture(12000, 4096), desktopScene(320, 180, 4)), 35.0);
  // The writer is destroyed without a trailer, yet all five flushed packets remain readable.
  writer.reset();  // dropped without finishing: the file keeps what was flushed
  EXPECT_EQ(packetTimes(file), (std::vector<long>{0, 3000, 6000, 9000, 12000}));
}

TEST_F(HevcFileTest, RefusesTimesThatDoNotIncrease) {
  HevcMp4Writer writer(dir_ / "c.mp4", 64, 64, quick());
  writer.write(desktopScene(64, 64, 0).view(), 5);
  // An equal time is refused, as is a 32 x 32 picture for a 64 x 64 video.
  EXPECT_THROW(writer.write(desktopScene(64, 64, 1).view(), 5), MediaError);
  EXPECT_THROW(writer.write(desktopScene(32, 32, 1).view(), 6), MediaError);
}

TEST_F(HevcFileTest, AFileThatIsNoVideoFailsToOpen) {
  const fs::path file = dir_ / "text.mp4";
  // A file with text instead of video fails to open, as does a path with no file.
  std::ofstream(file) << "not a video";
  EXPECT_THROW(VideoFileReader{file}, MediaError);
  EXPECT_THROW(VideoFileReader{dir_ / "missing.mp4"}, MediaError);
}

}  // namespace
}  // namespace tovi::media
