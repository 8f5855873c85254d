#pragma once
// Pictures read back out of a video file at exact presentation times.
#include "tovi/media/picture.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tovi::media {

// An open video file with its decoder. It remembers the last decoded picture, so reading the
// same time again decodes nothing and reading a later time decodes forward without seeking,
// unless a key frame lies between (then it seeks to that key frame). Not thread-safe.
class VideoFileReader {
 public:
  // Opens the file and its first video stream's decoder. Throws MediaError.
  explicit VideoFileReader(const std::filesystem::path& path);
  ~VideoFileReader();
  VideoFileReader(const VideoFileReader&) = delete;
  VideoFileReader& operator=(const VideoFileReader&) = delete;

  int width() const noexcept;
  int height() const noexcept;
  // The file's container-level tags.
  const std::map<std::string, std::string>& metadata() const noexcept { return metadata_; }

  // The picture presented at exactly `ptsMilliseconds`, scaled (keeping its aspect) so that its
  // longer edge is at most `maxEdge`. Throws MediaError (isMissingPicture() when no picture has
  // that time in the file as it is now).
  BgraImage picture(std::int64_t ptsMilliseconds, int maxEdge);

  // The next picture in file order, scaled to exactly `width` x `height`, with its presentation
  // time; nothing at the end of the file. Throws MediaError on a damaged file.
  struct Timed {
    std::int64_t ptsMilliseconds = 0;
    BgraImage picture;
  };
  std::optional<Timed> next(int width, int height);

  // Counters for tests and the benchmark.
  std::int64_t seeks() const noexcept { return seeks_; }
  std::int64_t decodedFrames() const noexcept { return decoded_; }

 private:
  struct Contexts;
  bool decodeNext();
  void seekBefore(std::int64_t pts);
  BgraImage convert(int width, int height);

  std::unique_ptr<Contexts> c_;
  std::filesystem::path path_;
  std::map<std::string, std::string> metadata_;
  std::int64_t seeks_ = 0;
  std::int64_t decoded_ = 0;
};

}  // namespace tovi::media
