/*
 * Helpers shared by the reader and writer: packed zero-filled BGRA images, fitting a size within
 * an edge, turning FFmpeg codes into MediaError, and silencing FFmpeg's log.
 */
#include "tovi/media/picture.h"

#include "ffmpeg.h"
#include "tovi/media/media_error.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tovi::media {

BgraImage BgraImage::make(int width, int height) {
  BgraImage image;
  // Negative sizes become 0, giving an empty image for which isNull() is true.
  image.width = std::max(width, 0);
  image.height = std::max(height, 0);
  image.bytesPerRow = image.width * 4;
  image.pixels.assign(
      static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height), 0);
  return image;
}

Size fitWithin(Size picture, int maxEdge) {
  if (picture.width <= 0 || picture.height <= 0) return {0, 0};
  // A non-positive maxEdge counts as 1. Example: 640 x 360 within 160 scales by 0.25 to 160 x 90;
  // 1000 x 1 within 10 rounds the height to 0, which is clamped to 1.
  const int edge = std::max(maxEdge, 1);
  const int longer = std::max(picture.width, picture.height);
  if (longer <= edge) return picture;
  const double scale = static_cast<double>(edge) / longer;
  return {std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, edge),
          std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, edge)};
}

MediaError ffmpegError(const std::string& what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return MediaError(what + ": " + text, code);
}

namespace detail {

void quietLibraries() {
  static std::once_flag once;
  // std::call_once sets the level once, even when threads race here.
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace detail
}  // namespace tovi::media
