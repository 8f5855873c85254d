/*
 * Stands in for the recorder's memory writer in tests. Each writer method appends a text entry
 * naming the call to `calls` before it checks its fail flag, so an attempt is logged even when it
 * throws. Segments, frames and spans all draw ids from one counter. Only frames that are stored
 * are copied into `frames`. Index merging runs on another thread, so its counters are atomics and
 * its calls stay out of `calls`.
 */
#pragma once
// A memory writer that records every call and fails the calls it is told to fail.
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "tovi/live/recorder.h"

namespace tovi::recording::test {

struct FakeWriter final : live::MemoryWriter {
  std::vector<std::string> calls;
  std::vector<live::RecordedFrame> frames;
  bool failBeginSegment = false, failFinishSegment = false, failRecordFrame = false;
  bool failBeginSpan = false, failEndSpan = false;
  // Shared by beginSegment, recordFrame and beginSpan: a segment and then a frame get 1 and 2. A
  // call that throws takes no id.
  std::int64_t nextID = 1;

  std::int64_t beginSegment(const QString& path, live::WallTime, std::int64_t,
                            std::int64_t) override {
    calls.push_back("beginSegment " + path.toStdString());
    if (failBeginSegment) throw std::runtime_error("disk full");
    return nextID++;
  }
  void finishSegment(std::int64_t id, live::WallTime, std::int64_t bytes) override {
    calls.push_back("finishSegment " + std::to_string(id) + " " + std::to_string(bytes));
    if (failFinishSegment) throw std::runtime_error("busy");
  }
  std::int64_t recordFrame(const live::RecordedFrame& frame) override {
    calls.push_back("recordFrame");
    if (failRecordFrame) throw std::runtime_error("constraint");
    // Copied only after the fail check, so a failed frame leaves just its "recordFrame" entry.
    frames.push_back(frame);
    return nextID++;
  }
  std::int64_t beginSpan(const QString& bundleID, const QString&, const std::optional<QString>&,
                         const std::optional<QUrl>&, live::WallTime) override {
    calls.push_back("beginSpan " + bundleID.toStdString());
    if (failBeginSpan) throw std::runtime_error("locked");
    return nextID++;
  }
  void endSpan(std::int64_t id, live::WallTime) override {
    calls.push_back("endSpan " + std::to_string(id));
    if (failEndSpan) throw std::runtime_error("gone");
  }
  // Called on the recorder's upkeep thread: counted apart from `calls`. `indexWork` steps are
  // left to merge.
  std::atomic<int> indexWork = 0, indexSteps = 0;
  bool compactIndex() override {
    ++indexSteps;
    int left = indexWork.load();
    // Takes one unit unless the count is already 0. It retries when another thread changed the
    // count, and `left` keeps the value seen before taking.
    while (left > 0 && !indexWork.compare_exchange_weak(left, left - 1)) {
    }
    // With indexWork 3 the calls return true, true, false. A fourth call finds 0, returns false
    // and still counts a step.
    return left > 1;
  }
};

}  // namespace tovi::recording::test
