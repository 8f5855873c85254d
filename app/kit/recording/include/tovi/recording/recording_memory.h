#pragma once
// The recorder's account of what it wrote to the store and what it still owes it: the store's id
// of each open segment file, the capture date of every frame that may still be stored, and the
// kept frames that wait for their text. Used only on the recorder's executor.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tovi/capture/captured_frame.h"
#include "tovi/context/focus.h"
#include "tovi/live/recorder.h"
#include "tovi/video/video_types.h"

namespace tovi::recording {

// A kept frame handed to the text queue.
struct QueuedFrame {
  std::uint64_t id = 0;  // the pipeline's pending id
  capture::CapturedFrame frame;
  std::int64_t segmentID = 0;
  std::int64_t ptsMilliseconds = 0;
  context::FocusContext focus;
  float changeRatio = 0;
};

// A closed range of capture dates; a date equal to either bound lies inside.
struct CaptureRange {
  capture::WallTime from;
  capture::WallTime to;
  bool contains(capture::WallTime at) const { return from <= at && at <= to; }
};

class RecordingMemory {
 public:
  // `dataDirectory` holds the segment files; empty, and no file is ever removed.
  explicit RecordingMemory(live::MemoryWriter& writer, std::filesystem::path dataDirectory = {});

  // The store's id of the segment, registering it the first time; none when registering failed.
  std::optional<std::int64_t> segmentID(const video::SegmentHandle& segment);
  // Tells the store that the segment is complete. A file the store never accepted is removed:
  // no row points at it, so its pictures could never be shown or erased.
  void finishSegment(const video::FinishedSegment& segment);

  bool contains(std::uint64_t id) const { return pending_.contains(id); }
  // Stores the frame with its lines, once, while its pending entry exists.
  void record(const QueuedFrame& frame, std::vector<live::RecognizedLine> lines);
  // Stores every frame still waiting for text without text, in the order they were taken.
  void flushPending();
  // Forgets pending dates and queued frames captured in the range.
  void discard(const CaptureRange& range);

  void addPending(std::uint64_t id, capture::WallTime capturedAt) { pending_[id] = capturedAt; }
  void addQueued(QueuedFrame frame) { queuedFrames_[frame.id] = std::move(frame); }
  void drop(std::uint64_t id) {
    pending_.erase(id);
    queuedFrames_.erase(id);
  }

  // Called with each stored frame's id and picture (for the recent previews).
  std::function<void(std::int64_t, const capture::CapturedFrame&)> onStored;

  const std::map<std::uint64_t, capture::WallTime>& pending() const { return pending_; }
  const std::map<std::uint64_t, QueuedFrame>& queuedFrames() const { return queuedFrames_; }
  const std::map<std::string, std::int64_t>& segmentIDs() const { return segmentIDs_; }

 private:
  live::MemoryWriter* writer_;
  std::filesystem::path dataDirectory_;
  std::map<std::string, std::int64_t> segmentIDs_;
  std::set<std::string> unregistered_;  // files whose registration failed and never succeeded
  std::map<std::uint64_t, capture::WallTime> pending_;
  std::map<std::uint64_t, QueuedFrame> queuedFrames_;
};

}  // namespace tovi::recording
