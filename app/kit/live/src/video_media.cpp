#include "tovi/live/video_media.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tovi/video/frame_reader.h"
#include "tovi/video/segment_reducer.h"

namespace tovi::live {
namespace {

std::filesystem::path resolve(const QString& dataDirectory, const QString& path) {
  const std::filesystem::path p = path.toStdString();
  return p.is_absolute() ? p : std::filesystem::path(dataDirectory.toStdString()) / p;
}

class VideoFrameSource final : public FrameSource {
 public:
  explicit VideoFrameSource(QString dataDirectory) : dataDirectory_(std::move(dataDirectory)) {}

  asio::awaitable<model::MemoryImage> image(QString path, std::int64_t ptsMilliseconds,
                                            std::int64_t maxPixelSize) override {
    const int size = static_cast<int>(std::clamp<std::int64_t>(maxPixelSize, 32, 1 << 16));
    auto reading = reader_.image(resolve(dataDirectory_, path), ptsMilliseconds, size);
    co_return co_await std::move(reading);
  }

  asio::awaitable<void> invalidate() override {
    auto forgetting = reader_.invalidate();
    co_await std::move(forgetting);
  }

 private:
  QString dataDirectory_;
  video::FrameReader reader_;
};

class VideoSegmentReducer final : public SegmentReducer {
 public:
  explicit VideoSegmentReducer(QString dataDirectory) : dataDirectory_(std::move(dataDirectory)) {}

  asio::awaitable<std::int64_t> reduce(QString path, std::stop_token stop) override {
    try {
      auto reducing = reducer_.reduce(resolve(dataDirectory_, path), stop);
      co_return co_await std::move(reducing);
    } catch (const std::system_error& error) {
      if (error.code() == std::errc::operation_canceled) throw OperationCancelled();
      throw;
    }
  }

 private:
  QString dataDirectory_;
  video::SegmentReducer reducer_;
};

}  // namespace

std::shared_ptr<FrameSource> videoFrameSource(QString dataDirectory) {
  return std::make_shared<VideoFrameSource>(std::move(dataDirectory));
}

std::shared_ptr<SegmentReducer> videoSegmentReducer(QString dataDirectory) {
  return std::make_shared<VideoSegmentReducer>(std::move(dataDirectory));
}

}  // namespace tovi::live
