#pragma once
// Pictures taken back out of segment files.
#include "tovi/model/memory_image.h"
#include "tovi/runtime/actor.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tovi::video {

// Reads the picture stored at a presentation time out of a segment file, finished or still being
// written. It keeps an open decoder for the 4 most recently used files (a file that changed size
// since is opened again), so scrubbing through one file decodes forward without seeking. The
// decoding runs on the pool, off the actor.
class FrameReader : public runtime::Actor {
 public:
  static constexpr std::size_t maxOpenFiles = 4;

  explicit FrameReader(asio::thread_pool& pool = runtime::processPool());
  ~FrameReader();

  // The picture at exactly `ptsMilliseconds`, scaled so its longer edge is at most
  // max(`maxPixelSize`, 32). A failed read is tried once more on a freshly opened file; a second
  // failure is logged and thrown (media::MediaError).
  asio::awaitable<model::MemoryImage> image(std::filesystem::path file,
                                            std::int64_t ptsMilliseconds, int maxPixelSize);
  // Forgets every open file (after the files were changed or deleted).
  asio::awaitable<void> invalidate();
  // The open files, least recently used first (for tests).
  asio::awaitable<std::vector<std::filesystem::path>> openFiles();

 private:
  struct Box;
  asio::awaitable<model::MemoryImage> doImage(std::filesystem::path file, std::int64_t pts,
                                              int maxPixelSize);
  std::shared_ptr<Box> boxFor(const std::filesystem::path& file);
  std::shared_ptr<Box> makeBox(const std::filesystem::path& file, std::optional<std::int64_t> size);
  void evict(const std::filesystem::path& file);

  asio::thread_pool& pool_;
  std::map<std::filesystem::path, std::shared_ptr<Box>> boxes_;
  std::list<std::filesystem::path> usageOrder_;
};

}  // namespace tovi::video
