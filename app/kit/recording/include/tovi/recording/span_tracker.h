#pragma once
// The one open span of the recorder: opened and closed through the memory writer, never more than
// one at a time, and never believed open after a failed engine call.
#include <cstdint>
#include <optional>

#include "tovi/context/focus.h"
#include "tovi/live/recorder.h"

namespace tovi::recording {

class SpanTracker {
 public:
  explicit SpanTracker(live::MemoryWriter& writer) : writer_(&writer) {}

  // Opens a span for the focus unless one is open already. A failure is logged; none stays open.
  void begin(const context::FocusContext& focus, live::WallTime at);
  // Closes the open span, if any. The span is forgotten before the engine is told, so a failure
  // leaves none open here (the engine ends it at its next open).
  void end(live::WallTime at);

  std::optional<std::int64_t> openSpanID() const { return openSpanID_; }

 private:
  live::MemoryWriter* writer_;
  std::optional<std::int64_t> openSpanID_;
};

}  // namespace tovi::recording
