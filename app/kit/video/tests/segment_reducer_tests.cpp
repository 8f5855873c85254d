/*
 * Tests the reducer that re-encodes a finished HEVC segment in place at half its width and height.
 * Each test builds a real segment with SegmentWriter on the fixture's pool and manual clock, then
 * runs SegmentReducer::reduce to completion through run(), which rethrows the coroutine's failure.
 * The checks compare the file's bytes, ffprobe's stream line and packet times, and the dot-named
 * files that reduction temporaries are named as, before and after. Cancellation, damaged media
 * data and a file without video must each leave the source as it was and no temporary behind.
 */
#include "tovi/media/hevc_reader.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/video/segment_reducer.h"
#include "tovi/video/segment_writer.h"

#include "video_test_util.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <system_error>

namespace tovi::video {
namespace {

using media::testing::desktopScene;
using media::testing::psnr;
using namespace std::chrono_literals;
using test::probedStream;
using test::probedTimes;
using test::run;
namespace fs = std::filesystem;

// A fixed first capture time; frame times are offsets from it, so presentation times do not depend
// on when the test runs.
const WallTime t0 = std::chrono::system_clock::from_time_t(1772874307);

// A stream that failed to open reads as an empty string.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SegmentReducerTest : public test::VideoTest {
 protected:
  // A finished segment of `count` frames of `width` x `height`, with uneven times.
  fs::path segment(int width, int height, int count, std::vector<long>* times = nullptr) {
    // A 300-second span with frames about 1.7 s apart keeps every frame of these tests in one
    // segment.
    auto writer = SegmentWriter::create(dir_, Compression::faster, 300, clock_, pool_);
    for (int i = 0; i < count; ++i) {
      const media::BgraImage picture = desktopScene(width, height, i, 5);
      const auto r =
          run(pool_,
              writer->append({picture.view(), t0 + std::chrono::milliseconds(i * 1700 + i % 3)}));
      if (times) times->push_back(static_cast<long>(r.ptsMilliseconds));
    }
    // Finishing closes the file so the reducer sees a complete segment; the handle's path is
    // relative to dir_.
    const auto done = run(pool_, writer->finish());
    return dir_ / done->handle.relativePath;
  }
  // Returns the reduced file's size in bytes; the default token can never request a stop.
  std::int64_t reduce(const fs::path& file, std::stop_token cancel = {}) {
    return run(pool_, reducer_.reduce(file, cancel));
  }
  // Reduction temporaries are named with a leading dot, so an empty result means no leftover
  // remains.
  std::vector<std::string> hiddenFiles() {
    std::vector<std::string> hidden;
    for (const auto& f : files())
      if (fs::path(f).filename().string().starts_with(".")) hidden.push_back(f);
    return hidden;
  }

  runtime::ManualClock clock_;
  // Declared after clock_, so the clock exists when the reducer is built with it.
  SegmentReducer reducer_{clock_, pool_};
};

TEST_F(SegmentReducerTest, HalvesTheSizeAndKeepsEveryPresentationTime) {
  std::vector<long> times;
  const fs::path file = segment(1920, 1080, 12, &times);
  // An untouched copy to compare the reduced pictures against.
  const fs::path original = dir_ / "original.mp4";
  fs::copy_file(file, original);
  const std::int64_t bytes = reduce(file);
  // The returned size is the size now on disk at the same path, so the source was replaced in
  // place.
  EXPECT_EQ(bytes, static_cast<std::int64_t>(fs::file_size(file)));
  EXPECT_EQ(probedStream(file), "hevc,960,540,0\n");
  EXPECT_EQ(probedTimes(file), times);
  EXPECT_TRUE(hiddenFiles().empty());
  // Each frame of the copy is its source frame at half the size.
  media::VideoFileReader reader(file);
  media::VideoFileReader source(original);
  for (const long pts : times)
    EXPECT_GT(psnr(reader.picture(pts, 960), source.picture(pts, 960)), 30.0) << "at " << pts;
  EXPECT_THAT(logLines(),
              ::testing::Contains("SegmentReducer: Reduced " + file.filename().string() + " to " +
                                  std::to_string(bytes) + " bytes"));
  // Reducing the lighter copy again (as after a crash before the caller recorded the first
  // reduction) leaves it as it is.
  const std::string reduced = contents(file);
  // A file already at half size is not shrunk again: same size and identical bytes.
  EXPECT_EQ(reduce(file), bytes);
  EXPECT_EQ(contents(file), reduced);
}

TEST_F(SegmentReducerTest, HalfSizesAreMadeEven) {
  const fs::path file = segment(1366, 768, 2);
  reduce(file);
  // 1366 / 2 = 683 is odd and drops to 682; 768 / 2 = 384 is already even.
  EXPECT_EQ(probedStream(file), "hevc,682,384,0\n");
}

TEST_F(SegmentReducerTest, ACancelledReductionLeavesTheSegmentAsItWas) {
  const fs::path file = segment(640, 360, 6);
  const std::string before = contents(file);
  std::stop_source stop;
  // The stop is requested before the call, so the reduction must give up before writing anything.
  stop.request_stop();
  try {
    reduce(file, stop.get_token());
    ADD_FAILURE() << "a cancelled reduction went on";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::operation_canceled);
  }
  EXPECT_EQ(contents(file), before);
  EXPECT_TRUE(hiddenFiles().empty());
}

TEST_F(SegmentReducerTest, LeftoversOfInterruptedReductionsAreSwept) {
  const fs::path file = segment(320, 180, 2);
  const fs::path folder = file.parent_path();
  const std::string stem = file.stem().string();
  // A leftover named like this segment's own temporary.
  std::ofstream(folder / ("." + stem + "-reduce-1B4E28BA-2FA1-11D2-883F-0016D3CCA427.mp4"))
      << "partial";
  // A leftover of a segment named "other", which reducing this file must not remove.
  std::ofstream(folder / ".other-reduce-1B4E28BA-2FA1-11D2-883F-0016D3CCA427.mp4") << "partial";
  // Not dot-named, so the sweep must leave it even though its name holds "-reduce-".
  std::ofstream(folder / "notes-reduce-.txt") << "kept";
  reduce(file);
  // This segment's leftover went with its reduction; another segment's waits for the sweep.
  EXPECT_EQ(hiddenFiles().size(), 1u);
  // The sweep returns how many leftovers it removed.
  EXPECT_EQ(SegmentReducer::sweepLeftovers(dir_), 1);
  EXPECT_TRUE(hiddenFiles().empty());
  EXPECT_TRUE(fs::exists(folder / "notes-reduce-.txt"));
  const std::string name = SegmentReducer::temporaryPath(file).filename().string();
  // Each temporary name carries an uppercase version-4 UUID.
  EXPECT_TRUE(std::regex_match(
      name,
      std::regex(
          "\\." + stem +
          "-reduce-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.mp4")))
      << name;
}

TEST_F(SegmentReducerTest, ADamagedFrameFailsTheReductionAndKeepsTheSource) {
  const fs::path file = segment(640, 360, 8);
  // Break the length of the first picture in the second movie fragment's media data.
  std::string bytes = contents(file);
  const auto first = bytes.find("mdat");
  // The search starts past the first tag, so this finds the second fragment's "mdat".
  const auto second = bytes.find("mdat", first + 4);
  ASSERT_NE(second, std::string::npos);
  for (int i = 0; i < 4; ++i) bytes[second + 4 + static_cast<std::size_t>(i)] = '\xff';
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  try {
    reduce(file);
    ADD_FAILURE() << "a damaged segment was reduced";
  } catch (const SegmentReducerError& e) {
    EXPECT_EQ(e.kind(), SegmentReducerError::Kind::readFailed) << e.what();
  }
  // A failed read must not have rewritten the file.
  EXPECT_EQ(contents(file), bytes);
  EXPECT_TRUE(hiddenFiles().empty());
}

TEST_F(SegmentReducerTest, AFileWithoutVideoIsRefused) {
  const fs::path audio = dir_ / "audio.mp4";
  // ffmpeg writes a 0.3 s AAC sine tone with no video stream.
  media::testing::runCommand("ffmpeg -v error -f lavfi -i sine=duration=0.3 -c:a aac '" +
                             audio.string() + "'");
  ASSERT_TRUE(fs::exists(audio));
  try {
    reduce(audio);
    ADD_FAILURE() << "a file without video was reduced";
  } catch (const SegmentReducerError& e) {
    EXPECT_EQ(e, SegmentReducerError::missingVideoTrack());
    EXPECT_STREQ(e.what(), "The segment has no video track.");
  }
}

}  // namespace
}  // namespace tovi::video
