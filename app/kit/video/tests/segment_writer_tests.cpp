/*
 * Tests the writer that encodes BGRA frames into HEVC MP4 segments under the fixture's folder.
 * Each append, run to completion on the pool, returns the frame's presentation time in
 * milliseconds, the open segment's handle, and the segment that frame closed, if any. A segment
 * closes when a frame comes at or past its start plus the span, steps back by more than the span,
 * or has another size; finish closes the last one and returns nothing when none is open. Files are
 * checked with ffprobe, the fragment timer is driven through the ManualClock, and a child copy of
 * the test binary is killed to bound what a crash loses.
 */
#include "tovi/media/hevc_reader.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/video/segment_writer.h"

#include "video_test_util.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <thread>

namespace tovi::video {
namespace {

using media::testing::desktopScene;
using namespace std::chrono_literals;
using test::probedStream;
using test::probedTimes;
using test::run;
namespace fs = std::filesystem;

const WallTime t0 = std::chrono::system_clock::from_time_t(1772874307);  // 2026-03-07 09:05:07 UTC

class SegmentWriterTest : public test::VideoTest {
 protected:
  // The span in seconds; 300 unless a test gives another.
  std::shared_ptr<SegmentWriter> makeWriter(double duration = 300) {
    return SegmentWriter::create(dir_, Compression::faster, duration, clock_, pool_);
  }
  AppendResult append(SegmentWriter& writer, const media::BgraImage& picture, WallTime at) {
    return run(pool_, writer.append({picture.view(), at}));
  }
  // Empty when no segment is open.
  std::optional<FinishedSegment> finish(SegmentWriter& writer) {
    return run(pool_, writer.finish());
  }

  runtime::ManualClock clock_;
  // A 320 x 180 frame shared by most tests.
  media::BgraImage small_ = desktopScene(320, 180, 0);
};

TEST_F(SegmentWriterTest, PresentationTimesRoundAndStrictlyIncrease) {
  auto writer = makeWriter();
  struct Case {
    std::chrono::nanoseconds after;
    std::int64_t pts;
  };
  // 62.5 ms rounds to 63; a repeated or earlier capture time takes one more than the previous
  // value (64, 65), keeping times strictly increasing; 1062.4 ms rounds to 1062.
  const std::vector<Case> cases{
      {0ns, 0},
      {62'500'000ns, 63},
      {62'500'000ns, 64},  // a repeated capture time
      {30ms, 65},          // the wall clock stepped back
      {1'062'400'000ns, 1062},
      {299'999ms, 299'999},
  };
  std::vector<long> expected;
  for (const Case& c : cases) {
    const AppendResult result = append(*writer, small_, t0 + c.after);
    EXPECT_EQ(result.ptsMilliseconds, c.pts);
    EXPECT_EQ(result.segment.startedAt, t0);
    EXPECT_FALSE(result.rotatedFrom);
    expected.push_back(static_cast<long>(c.pts));
  }
  // Exactly 300 s after the start: a new segment begins at this frame.
  const AppendResult rotated = append(*writer, small_, t0 + 300s);
  ASSERT_TRUE(rotated.rotatedFrom);
  EXPECT_EQ(rotated.ptsMilliseconds, 0);
  EXPECT_EQ(rotated.segment.startedAt, t0 + 300s);
  // A closed segment ends at the time of its last frame, 299,999 ms.
  EXPECT_EQ(rotated.rotatedFrom->endedAt, t0 + 299'999ms);
  EXPECT_GT(rotated.rotatedFrom->bytes, 1000);
  const fs::path first = dir_ / rotated.rotatedFrom->handle.relativePath;
  // The reported byte count is the file's size on disk.
  EXPECT_EQ(fs::file_size(first), static_cast<std::uintmax_t>(rotated.rotatedFrom->bytes));
  EXPECT_EQ(probedStream(first), "hevc,320,180,0\n");
  // The stored packet times are exactly the times append returned.
  EXPECT_EQ(probedTimes(first), expected);

  const auto last = finish(*writer);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->handle, rotated.segment);
  EXPECT_EQ(last->endedAt, last->handle.startedAt);  // one frame: it ends where it began
  EXPECT_EQ(probedTimes(dir_ / last->handle.relativePath), std::vector<long>{0});
  EXPECT_FALSE(finish(*writer));  // nothing open any more
}

TEST_F(SegmentWriterTest, AnotherSizeOrAClockStepBackRotates) {
  auto writer = makeWriter();
  const AppendResult a = append(*writer, small_, t0);
  // A small step back stays in the segment; one of more than a segment's span starts another.
  EXPECT_FALSE(append(*writer, small_, t0 - 200s).rotatedFrom);
  // 301 s before the segment's start is more than the 300 s span.
  const AppendResult b = append(*writer, small_, t0 - 301s);
  ASSERT_TRUE(b.rotatedFrom);
  EXPECT_EQ(b.rotatedFrom->handle, a.segment);
  EXPECT_EQ(b.segment.startedAt, t0 - 301s);
  // Another size closes the segment at once, whatever its age.
  const media::BgraImage wide = desktopScene(384, 216, 1);
  // Only one second after b's start, yet the new size closes b.
  const AppendResult c = append(*writer, wide, t0 - 300s);
  ASSERT_TRUE(c.rotatedFrom);
  EXPECT_EQ(c.rotatedFrom->handle, b.segment);
  EXPECT_EQ(c.segment.width, 384);
  // A frame without a usable size changes nothing.
  std::vector<std::uint8_t> column(4 * 1000, 255);
  try {
    run(pool_, writer->append({{column.data(), 1, 1000, 4}, t0}));
    ADD_FAILURE() << "a 1 x 1000 frame was taken";
  } catch (const SegmentWriterError& e) {
    EXPECT_EQ(e, SegmentWriterError::invalidFrameSize());
  }
  // After the refusal, a frame of the open size still lands in segment c.
  EXPECT_EQ(append(*writer, wide, t0 - 299s).segment, c.segment);
}

TEST_F(SegmentWriterTest, OddSizesAreWrittenWithoutTheirLastColumnAndRow) {
  auto writer = makeWriter();
  const media::BgraImage odd = desktopScene(321, 181, 0);
  const AppendResult a = append(*writer, odd, t0);
  // The handle keeps the size the frame had; only the encoded picture loses a column and a row.
  EXPECT_EQ(a.segment.width, 321);
  const auto done = finish(*writer);
  ASSERT_TRUE(done);
  EXPECT_EQ(probedStream(dir_ / done->handle.relativePath), "hevc,320,180,0\n");
}

TEST_F(SegmentWriterTest, DurationsBelowOneSecondCountAsOne) {
  // Zero, a fraction, a negative span and NaN each behave as a one-second span.
  for (const double duration : {0.0, 0.2, -5.0, std::nan("")}) {
    auto writer = makeWriter(duration);
    append(*writer, small_, t0);
    EXPECT_FALSE(append(*writer, small_, t0 + 999ms).rotatedFrom) << duration;
    // 1999 ms is past one second from t0, so a segment starts at 1999 ms.
    EXPECT_TRUE(append(*writer, small_, t0 + 1999ms).rotatedFrom) << duration;
    run(pool_, writer->apply(Compression::smaller, 0.1));
    // 2999 ms is one second after the segment that began at 1999 ms.
    EXPECT_TRUE(append(*writer, small_, t0 + 2999ms).rotatedFrom) << duration;
    finish(*writer);
  }
}

TEST_F(SegmentWriterTest, AFrameTheEncoderRefusesReportsEverySegmentItClosed) {
  auto writer = makeWriter();
  const AppendResult a = append(*writer, small_, t0);
  append(*writer, small_, t0 + 1s);
  // Rows shorter than the width: the encoder cannot take the frame.
  media::BgraView broken = small_.view();
  // 16 bytes per row is far less than the 1280 that 320 BGRA pixels need.
  broken.bytesPerRow = 16;
  try {
    // At t0 + 300 s this frame first rotates the segment, then the encoder refuses it.
    run(pool_, writer->append({broken, t0 + 300s}));
    ADD_FAILURE() << "a broken frame was taken";
  } catch (const SegmentWriterError& e) {
    EXPECT_EQ(e.kind(), SegmentWriterError::Kind::appendFailed);
    // The segment the rotation closed holds two frames and is reported; the fresh ones that got
    // no frame are removed and not reported.
    ASSERT_EQ(e.closedSegments().size(), 1u);
    EXPECT_EQ(e.closedSegments()[0].handle, a.segment);
    EXPECT_EQ(e.closedSegments()[0].endedAt, t0 + 1s);
  }
  EXPECT_THAT(logLines(), ::testing::Contains(::testing::HasSubstr(
                              "Encoder rejected a frame, starting a new segment")));
  // The segment left open holds no frame: finishing removes it and reports nothing.
  EXPECT_FALSE(finish(*writer));
  // Only the first segment's file remains on disk.
  EXPECT_EQ(files(), std::vector<std::string>{a.segment.relativePath});
}

TEST_F(SegmentWriterTest, PathsFollowTheLocalTimeZone) {
  // Saved so the variable can be restored for the tests that follow.
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  struct Case {
    const char* zone;
    const char* folderAndStem;
  };
  // Folder and stem come from local time, so one instant maps to different names as the zone's
  // offset shifts it, including offsets of 45 minutes; the stem ends in 8 lowercase hex
  // characters.
  for (const Case& c : {Case{"UTC", "segments/2026/03/07/090507-"},
                        Case{"Asia/Kathmandu", "segments/2026/03/07/145007-"},
                        Case{"America/New_York", "segments/2026/03/07/040507-"},
                        Case{"Pacific/Kiritimati", "segments/2026/03/07/230507-"}}) {
    ::setenv("TZ", c.zone, 1);
    // The extra 400 ms does not change the seconds in the stem.
    const std::string path = SegmentWriter::makeRelativePath(t0 + 400ms);
    EXPECT_TRUE(
        std::regex_match(path, std::regex(std::string(c.folderAndStem) + "[0-9a-f]{8}\\.mp4")))
        << path;
  }
  // The hex suffix differs from call to call, so two segments starting in the same second get
  // different files.
  EXPECT_NE(SegmentWriter::makeRelativePath(t0), SegmentWriter::makeRelativePath(t0));
  if (saved)
    ::setenv("TZ", before.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(SegmentWriterTest, WaitingFramesReachTheFileWithinTenSeconds) {
  auto writer = makeWriter();
  const AppendResult a = append(*writer, small_, t0);
  append(*writer, small_, t0 + 2s);
  const fs::path file = dir_ / a.segment.relativePath;
  // Right after the append, the frame at 2000 ms is not yet readable from the file.
  EXPECT_THROW(media::VideoFileReader(file).picture(2000, 64), std::exception);
  // The fragment timer fires after 10 s on the writer's clock.
  ASSERT_TRUE(test::eventually([&] { return clock_.sleeperCount() > 0; }));
  clock_.advance(10s);
  // The flush runs on the pool, so the file is polled until the frame can be read.
  ASSERT_TRUE(test::eventually([&] {
    try {
      media::VideoFileReader(file).picture(2000, 64);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }));
  finish(*writer);
}

// The writer as a separate process that a test kills: frames one second of capture time apart,
// each reported on standard output once appended.
TEST(SegmentWriterChild, WritesUntilKilled) {
  const char* dir = std::getenv("TOVI_TEST_WRITER_DIR");
  // Skipped in ordinary runs; the parent test sets this variable.
  if (!dir) GTEST_SKIP() << "run by SegmentWriterTest.AKilledWriterLosesAtMostTenSeconds";
  asio::thread_pool pool(2);
  auto writer = SegmentWriter::create(dir, Compression::faster, 300, runtime::processClock(), pool);
  const media::BgraImage picture = desktopScene(320, 180, 0);
  // Never returns; the parent ends it with SIGKILL.
  for (int i = 0;; ++i) {
    const AppendResult r =
        run(pool, writer->append({picture.view(), t0 + std::chrono::seconds(i)}));
    // Each line gives the segment path and the frame's time, parsed by the parent.
    std::printf("%s %lld\n", r.segment.relativePath.c_str(),
                static_cast<long long>(r.ptsMilliseconds));
    std::fflush(stdout);
    std::this_thread::sleep_for(20ms);
  }
}

TEST_F(SegmentWriterTest, AKilledWriterLosesAtMostTenSeconds) {
  // Re-runs this very test binary as the child.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe and its standard error is discarded.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child runs only the writer test.
  const std::string filter = "--gtest_filter=SegmentWriterChild.WritesUntilKilled";
  const std::string env = "TOVI_TEST_WRITER_DIR=" + dir_.string();
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  // The child's environment holds nothing but the folder variable.
  char* envp[] = {const_cast<char*>(env.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ASSERT_GT(pid, 0);
  FILE* child = ::fdopen(out[0], "r");
  ASSERT_NE(child, nullptr);
  char line[512];
  std::string path;
  long long lastPts = -1;
  // Frames one second apart: at 34 s, three fragments of 10 s are in the file, one waits.
  while (lastPts < 34'000 && std::fgets(line, sizeof line, child)) {
    char p[400];
    long long pts = 0;
    // Lines in another form are skipped; %399s stays within p.
    if (std::sscanf(line, "segments/%399s %lld", p, &pts) == 2) {
      path = std::string("segments/") + p;
      lastPts = pts;
    }
  }
  // SIGKILL gives the writer no chance to finish or flush.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fclose(child);
  ASSERT_GE(lastPts, 34'000);
  const std::vector<long> times = probedTimes(dir_ / path);
  ASSERT_FALSE(times.empty());
  // At most 10 s may be lost: with lastPts at 34,000, the file must hold a frame at 24,000 ms or
  // later.
  EXPECT_GE(times.back(), lastPts - 10'000);
  // What was kept has no gaps: times are 0, 1000, 2000 and so on.
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], static_cast<long>(i) * 1000);
  // And what is there decodes.
  media::VideoFileReader reader(dir_ / path);
  // The last stored frame decodes, scaled to 64 pixels wide.
  EXPECT_EQ(reader.picture(times.back(), 64).width, 64);
}

}  // namespace
}  // namespace tovi::video
