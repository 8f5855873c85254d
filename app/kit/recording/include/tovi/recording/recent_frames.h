#pragma once
// Small in-memory pictures of the frames stored in the last minute or so, for the memory service
// to show a frame whose segment file is still being written. At most 1280 pixels on the longer
// side, LZ4-compressed when that is smaller, within 30 entries and 24 MiB. Used only on the
// recorder's executor.
#include <QtCore/QByteArray>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "tovi/capture/captured_frame.h"
#include "tovi/live/recorder.h"
#include "tovi/model/memory_image.h"
#include "tovi/recording/recording_memory.h"

namespace tovi::recording {

class RecentFrames {
 public:
  static constexpr std::size_t maxEntries = 30;
  static constexpr std::int64_t maxBytes = 25'165'824;
  static constexpr int maxSide = 1280;
  static constexpr std::chrono::seconds maxAge{60};
  // Previews this close before the newest stay, however old, while no new frame comes.
  static constexpr std::chrono::seconds keptBeforeNewest{25};

  explicit RecentFrames(std::function<capture::WallTime()> now) : now_(std::move(now)) {}

  // Keeps a preview of a frame the store just took, unless it was captured over a minute ago.
  void insert(std::int64_t id, const capture::CapturedFrame& frame);
  std::optional<model::MemoryImage> image(std::int64_t id);
  std::optional<live::PreviewFrame> latest();
  void discard(const CaptureRange& range);

  std::size_t size() const { return entries_.size(); }
  std::int64_t payloadBytes() const;
  // The most bytes the previews held at once.
  std::int64_t peakBytes() const { return peakBytes_; }
  // Whether the preview of `id` is held compressed.
  std::optional<bool> isCompressed(std::int64_t id) const;

 private:
  // 32-bit pixels, blue, green, red and 255, rows of exactly width x 4 bytes from the top.
  struct Preview {
    int width = 0;
    int height = 0;
    QByteArray payload;
    bool isCompressed = false;
    static Preview of(QByteArray pixels, int width, int height);
    std::optional<model::MemoryImage> image() const;
  };
  struct Entry {
    std::int64_t id;
    capture::WallTime capturedAt;
    Preview preview;
  };

  void prune();
  static std::optional<Preview> preview(const pixels::PixelBuffer& buffer);

  std::function<capture::WallTime()> now_;
  std::deque<Entry> entries_;
  std::int64_t peakBytes_ = 0;
};

}  // namespace tovi::recording
