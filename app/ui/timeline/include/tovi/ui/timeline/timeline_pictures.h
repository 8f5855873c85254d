#pragma once
// The timeline's pictures: the selected frame's picture, asked for after a short rest while the
// selection moves (at once when the timeline opens), a small cache of the pictures seen last, and
// the selected frame's neighbours fetched ahead, one at a time. A failed read of the selected
// frame's picture is said (and logged); the picture shown before stays until the next arrives.
//
// Main thread only. The pictures ask the timeline for its selected frame, that frame's neighbours
// and its count of track replacements (a result for a replaced track or another frame is
// dropped); their tasks hold them weakly.
#include <QtCore/QObject>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/ui/common/ui_task.h"

namespace tovi::ui {

class TimelinePictures : public QObject {
  Q_OBJECT

 public:
  using Duration = runtime::Clock::duration;
  static constexpr Duration debounce = std::chrono::milliseconds(60);
  static constexpr Duration prefetchPause = std::chrono::milliseconds(40);
  static constexpr std::int64_t maxPixelSize = 2000;
  static constexpr std::size_t cacheCapacity = 7;
  static constexpr std::array<std::int64_t, 6> neighbourOffsets{1, -1, 2, -2, 3, -3};

  // What the pictures read of the timeline, when they need it.
  struct Timeline {
    std::function<std::optional<model::TrackFrame>()> selectedFrame;
    // The frames at neighbourOffsets from the selected one that exist, in that order.
    std::function<std::vector<model::TrackFrame>()> neighbours;
    std::function<std::uint64_t()> epoch;
  };

  TimelinePictures(std::shared_ptr<model::MemoryService> service, asio::any_io_executor mainThread,
                   runtime::Clock& clock, Timeline timeline, QObject* parent = nullptr);
  ~TimelinePictures() override;

  const std::optional<model::MemoryImage>& image() const { return image_; }
  bool failed() const { return failed_; }
  // Ids of the cached pictures, stored earliest first.
  const std::vector<std::int64_t>& cachedOrder() const { return cachedOrder_; }

  // The selection changed (or the track was replaced): show the selected frame's picture, from
  // the cache at once, else after `debounce` when `debounced`.
  void update(bool debounced);
  // Shows no picture (a replaced track).
  void clear() { setImage(std::nullopt); }

 Q_SIGNALS:
  void imageChanged();
  void failedChanged();

 private:
  using Life = std::weak_ptr<int>;

  asio::awaitable<void> load(Life life, std::stop_token stop, std::int64_t id, std::uint64_t epoch,
                             bool debounced);
  void store(model::MemoryImage image, std::int64_t id);
  void prefetchNeighbours(std::uint64_t epoch);
  asio::awaitable<void> prefetch(Life life, std::stop_token stop,
                                 std::vector<model::TrackFrame> frames, std::uint64_t epoch);
  void setImage(std::optional<model::MemoryImage> image);
  void setFailed(bool failed);

  std::shared_ptr<model::MemoryService> service_;
  asio::any_io_executor mainThread_;
  runtime::Clock& clock_;
  Timeline timeline_;
  std::optional<model::MemoryImage> image_;
  bool failed_ = false;
  std::map<std::int64_t, model::MemoryImage> cached_;
  std::vector<std::int64_t> cachedOrder_;
  UiTask imageTask_;
  UiTask prefetchTask_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
