#pragma once
// The bridge through which the recorder reaches the engine: the keep question and the store's
// writes, in the engine's units. Holds nothing but the shared engine; copies talk to the same one.
#include <tovi/app/core/engine_protocol.h>

#include <cstdint>
#include <memory>

#include "tovi/live/recorder.h"

namespace tovi::live {

class EngineAdapter final : public KeepEvaluator, public MemoryWriter {
 public:
  explicit EngineAdapter(std::shared_ptr<app::EngineProtocol> engine)
      : engine_(std::move(engine)) {}

  // Never fails; a thumbnail the engine finds malformed is logged once per process.
  KeepVerdict evaluate(const Thumbnail& thumbnail, WallTime at, bool focusChanged) override;

  // These pass the engine's ToviError on unchanged.
  std::int64_t beginSegment(const QString& relativePath, WallTime startedAt, std::int64_t width,
                            std::int64_t height) override;
  void finishSegment(std::int64_t id, WallTime endedAt, std::int64_t bytes) override;
  std::int64_t recordFrame(const RecordedFrame& frame) override;
  std::int64_t beginSpan(const QString& bundleID, const QString& appName,
                         const std::optional<QString>& windowTitle, const std::optional<QUrl>& url,
                         WallTime at) override;
  void endSpan(std::int64_t id, WallTime at) override;
  bool compactIndex() override;

  // Whole milliseconds since 1970, rounded half away from zero.
  static std::int64_t milliseconds(WallTime at);
  // One box coordinate in 1/10000 of the frame: min(v, 1) scaled and rounded; 0 for a negative,
  // infinite or not-a-number value.
  static std::uint16_t unit(double v);
  // The engine's form of a line: its box kept inside the frame.
  static app::FfiTextLine line(const RecognizedLine& line);

 private:
  std::shared_ptr<app::EngineProtocol> engine_;
};

}  // namespace tovi::live
