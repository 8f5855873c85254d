// What the recorder tells the store about segments and frames, and what it forgets.
#include "tovi/recording/recording_memory.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fake_writer.h"
#include "tovi/log/log.h"

namespace tovi::recording::test {
namespace {

using std::chrono::milliseconds;
// A fixed wall time, so captured times built as offsets from it compare exactly.
const capture::WallTime t0{std::chrono::seconds(1'700'000'000)};

// Segments are told apart by path: two handles with the same path get the same segment ID.
video::SegmentHandle handle(std::string path) { return {std::move(path), t0, 1920, 1080}; }

// Every field but the ID and capture time is fixed, so the test can check that the focus and
// change ratio reach the writer unchanged.
QueuedFrame queued(std::uint64_t id, capture::WallTime at) {
  QueuedFrame q;
  q.id = id;
  q.frame.capturedAt = at;
  q.segmentID = 7;
  q.ptsMilliseconds = 2000;
  q.focus.bundleID = "org.example.editor";
  q.focus.appName = "Editor";
  q.focus.windowTitle = QStringLiteral("notes.txt");
  q.changeRatio = 0.25f;
  return q;
}

// The fake writer numbers segments from 1 in beginSegment order. A second lookup of "s/a.mp4"
// returns the cached ID without calling beginSegment again, which is why the expected calls hold
// only one beginSegment per path.
TEST(RecordingMemory, RegistersEachSegmentOnceAndForgetsItWhenFinished) {
  FakeWriter w;
  RecordingMemory m(w);
  EXPECT_EQ(m.segmentID(handle("s/a.mp4")), 1);
  EXPECT_EQ(m.segmentID(handle("s/a.mp4")), 1);
  w.failFinishSegment = true;
  m.finishSegment({handle("s/a.mp4"), t0, 10});
  EXPECT_EQ(m.segmentIDs().size(), 1u);  // stays mapped after a failed finish
  w.failFinishSegment = false;
  EXPECT_EQ(m.segmentID(handle("s/b.mp4")), 2);  // later segments go on normally
  m.finishSegment({handle("s/b.mp4"), t0, 20});
  m.finishSegment({handle("s/never.mp4"), t0, 30});  // unknown: no call
  EXPECT_EQ(w.calls, (std::vector<std::string>{"beginSegment s/a.mp4", "finishSegment 1 10",
                                               "beginSegment s/b.mp4", "finishSegment 2 20"}));
}

// The directory passed to the constructor is the root that segment paths are resolved against, so
// finishing a segment the store rejected deletes that file.
TEST(RecordingMemory, ASegmentTheStoreNeverAcceptedIsRemovedWhenFinished) {
  const auto dir = std::filesystem::temp_directory_path() / "tovi-recording-memory-test";
  // The directory is cleared first so files left by an earlier run cannot change the exists
  // checks.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "s");
  std::ofstream(dir / "s/a.mp4") << "video";
  std::ofstream(dir / "s/b.mp4") << "video";
  FakeWriter w;
  RecordingMemory m(w, dir);
  log::Capture log("RecordingMemory");
  w.failBeginSegment = true;
  EXPECT_FALSE(m.segmentID(handle("s/a.mp4")));
  EXPECT_FALSE(m.segmentID(handle("s/a.mp4")));  // tried again, fails again
  m.finishSegment({handle("s/a.mp4"), t0, 5});
  EXPECT_FALSE(std::filesystem::exists(dir / "s/a.mp4"));
  EXPECT_TRUE(log.contains("Starting a segment failed: disk full"));
  // A registered file stays, and a file not known at all is left alone.
  w.failBeginSegment = false;
  EXPECT_TRUE(m.segmentID(handle("s/b.mp4")));
  m.finishSegment({handle("s/b.mp4"), t0, 5});
  EXPECT_TRUE(std::filesystem::exists(dir / "s/b.mp4"));
  std::filesystem::remove_all(dir);
}

// A frame must be added as both pending and queued before flushPending can write it. onStored
// fires only after the writer accepted a frame.
TEST(RecordingMemory, StoresAFrameOnceWhileItIsPending) {
  FakeWriter w;
  RecordingMemory m(w);
  std::vector<std::int64_t> stored;
  m.onStored = [&](std::int64_t id, const capture::CapturedFrame&) { stored.push_back(id); };
  m.addPending(2, t0);
  m.addQueued(queued(2, t0));
  m.addPending(3, t0 + milliseconds(2000));
  m.addQueued(queued(3, t0 + milliseconds(2000)));
  m.flushPending();  // both without text, lowest id first
  ASSERT_EQ(w.frames.size(), 2u);
  EXPECT_TRUE(w.frames[0].lines.empty());
  EXPECT_EQ(w.frames[0].appName, "Editor");
  EXPECT_EQ(w.frames[0].windowTitle, QStringLiteral("notes.txt"));
  EXPECT_EQ(w.frames[0].changeRatio, 0.25f);
  EXPECT_EQ(w.frames[1].capturedAt.time_since_epoch(),
            (t0 + milliseconds(2000)).time_since_epoch());
  // Frame 2 was already written by the flush, so its late text is dropped rather than written a
  // second time.
  m.record(queued(2, t0), {live::RecognizedLine{QStringLiteral("late"), {}}});  // already stored
  EXPECT_EQ(w.frames.size(), 2u);
  EXPECT_EQ(stored.size(), 2u);

  log::Capture log("RecordingMemory");
  w.failRecordFrame = true;
  m.addPending(4, t0);
  m.record(queued(4, t0), {});
  EXPECT_TRUE(log.contains("Storing a frame failed: constraint"));
  // A frame whose write failed is still no longer pending.
  EXPECT_FALSE(m.contains(4));
  EXPECT_EQ(stored.size(), 2u);  // no preview for a frame that was not stored
}

// The range is closed at both ends. Frames at t0 and t0+1000 ms are dropped, and the ones 1 ms
// outside either bound stay. This takes the queued frames from 4 to 2.
TEST(RecordingMemory, DiscardDropsFramesOnTheBoundsAndKeepsThoseJustOutside) {
  FakeWriter w;
  RecordingMemory m(w);
  const CaptureRange range{t0, t0 + milliseconds(1000)};
  const std::vector<std::pair<std::uint64_t, capture::WallTime>> frames = {
      {2, t0 - milliseconds(1)},
      {3, t0},
      {4, t0 + milliseconds(1000)},
      {5, t0 + milliseconds(1001)}};
  for (const auto& [id, at] : frames) {
    m.addPending(id, at);
    m.addQueued(queued(id, at));
  }
  m.discard(range);
  EXPECT_TRUE(m.contains(2));
  EXPECT_FALSE(m.contains(3));
  EXPECT_FALSE(m.contains(4));
  EXPECT_TRUE(m.contains(5));
  EXPECT_EQ(m.queuedFrames().size(), 2u);
  // Because frame 3 was erased, neither this text nor the flush writes it, and only frames 2 and 5
  // reach the writer.
  m.record(queued(3, t0), {});  // its text arrives after the erase
  m.flushPending();
  EXPECT_EQ(w.frames.size(), 2u);
}

}  // namespace
}  // namespace tovi::recording::test
