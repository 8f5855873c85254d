#include "tovi/recording/recording_memory.h"

#include <QtCore/QString>
#include <exception>
#include <system_error>

#include "tovi/log/log.h"
#include "tovi/runtime/cpu_meter.h"

namespace tovi::recording {
namespace {

const log::Category memoryLog{"RecordingMemory"};

live::WallTime wall(capture::WallTime at) {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(at);
}

}  // namespace

RecordingMemory::RecordingMemory(live::MemoryWriter& writer, std::filesystem::path dataDirectory)
    : writer_(&writer), dataDirectory_(std::move(dataDirectory)) {}

std::optional<std::int64_t> RecordingMemory::segmentID(const video::SegmentHandle& segment) {
  if (const auto it = segmentIDs_.find(segment.relativePath); it != segmentIDs_.end()) {
    return it->second;
  }
  try {
    const runtime::CpuMeter::Measure cpu(runtime::CpuStage::store);
    const std::int64_t id =
        writer_->beginSegment(QString::fromStdString(segment.relativePath), wall(segment.startedAt),
                              segment.width, segment.height);
    segmentIDs_[segment.relativePath] = id;
    unregistered_.erase(segment.relativePath);
    return id;
  } catch (const std::exception& e) {
    memoryLog.error(std::string("Starting a segment failed: ") + e.what());
    unregistered_.insert(segment.relativePath);
    return std::nullopt;
  }
}

void RecordingMemory::finishSegment(const video::FinishedSegment& segment) {
  const std::string& path = segment.handle.relativePath;
  const auto it = segmentIDs_.find(path);
  if (it == segmentIDs_.end()) {
    if (unregistered_.erase(path) && !dataDirectory_.empty()) {
      std::error_code error;
      std::filesystem::remove(dataDirectory_ / path, error);
      if (error) {
        memoryLog.error("Removing the unregistered segment " + path +
                        " failed: " + error.message());
      } else {
        memoryLog.notice("Removed the segment " + path + ", which the store never accepted");
      }
    }
    return;
  }
  try {
    const runtime::CpuMeter::Measure cpu(runtime::CpuStage::store);
    writer_->finishSegment(it->second, wall(segment.endedAt), segment.bytes);
    segmentIDs_.erase(it);
  } catch (const std::exception& e) {
    memoryLog.error(std::string("Finishing a segment failed: ") + e.what());
  }
}

void RecordingMemory::record(const QueuedFrame& queued, std::vector<live::RecognizedLine> lines) {
  // The frame may be an entry of queuedFrames_: copy what is needed before erasing it.
  const QueuedFrame frame = queued;
  queuedFrames_.erase(frame.id);
  if (pending_.erase(frame.id) == 0) return;
  live::RecordedFrame recorded;
  recorded.capturedAt = wall(frame.frame.capturedAt);
  recorded.segmentID = frame.segmentID;
  recorded.ptsMilliseconds = frame.ptsMilliseconds;
  recorded.bundleID = frame.focus.bundleID;
  recorded.appName = frame.focus.appName;
  recorded.windowTitle = frame.focus.windowTitle;
  recorded.url = frame.focus.url;
  recorded.changeRatio = frame.changeRatio;
  recorded.lines = std::move(lines);
  std::int64_t id = 0;
  try {
    const runtime::CpuMeter::Measure cpu(runtime::CpuStage::store);
    id = writer_->recordFrame(recorded);
  } catch (const std::exception& e) {
    memoryLog.error(std::string("Storing a frame failed: ") + e.what());
    return;
  }
  if (onStored) onStored(id, frame.frame);
}

void RecordingMemory::flushPending() {
  std::vector<QueuedFrame> frames;
  frames.reserve(queuedFrames_.size());
  for (const auto& [id, frame] : queuedFrames_) frames.push_back(frame);  // ordered by id
  for (const QueuedFrame& frame : frames) record(frame, {});
}

void RecordingMemory::discard(const CaptureRange& range) {
  std::erase_if(pending_, [&](const auto& entry) { return range.contains(entry.second); });
  std::erase_if(queuedFrames_,
                [&](const auto& entry) { return range.contains(entry.second.frame.capturedAt); });
}

}  // namespace tovi::recording
