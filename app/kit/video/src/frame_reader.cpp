/*
 * FrameReader decodes single pictures from video files into in-memory images and keeps a small
 * cache of open decoders, one Box per file. The public calls go through onStrand, so the cache map
 * boxes_ and the recency list usageOrder_ are only changed there. The decoding itself is spawned
 * onto the thread pool, and reads of one file take turns on that Box's mutex. boxFor reuses a Box
 * while the file's size is unchanged and replaces it otherwise. A failed read is tried once more
 * on a freshly made Box, then logged and rethrown.
 */
#include "tovi/video/frame_reader.h"

#include "tovi/log/log.h"
#include "tovi/media/hevc_reader.h"
#include "tovi/media/media_error.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

namespace tovi::video {

namespace fs = std::filesystem;

// One file's decoder, opened on first use. Reads of one file take turns on its mutex.
struct FrameReader::Box {
  fs::path file;
  // Size of the file when the Box was made, or nullopt if it could not be read; boxFor compares it
  // with the current size to notice a grown or replaced file.
  std::optional<std::int64_t> fileSize;
  std::mutex mutex;
  // Stays null until the first read, so a Box for a missing file only fails when something reads
  // from it.
  std::unique_ptr<media::VideoFileReader> reader;

  // The lock is held through opening and decoding; the pixels are copied into the QByteArray, and
  // the row stride is kept as bytesPerLine.
  model::MemoryImage read(std::int64_t pts, int maxEdge) {
    std::lock_guard lock(mutex);
    if (!reader) reader = std::make_unique<media::VideoFileReader>(file);
    media::BgraImage picture = reader->picture(pts, maxEdge);
    model::MemoryImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.bytesPerLine = picture.bytesPerRow;
    image.pixels = QByteArray(reinterpret_cast<const char*>(picture.pixels.data()),
                              static_cast<qsizetype>(picture.pixels.size()));
    return image;
  }
};

namespace {

const tovi::log::Category kLog{"FrameReader"};

std::optional<std::int64_t> sizeOf(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

}  // namespace

FrameReader::FrameReader(asio::thread_pool& pool) : Actor(pool), pool_(pool) {}

FrameReader::~FrameReader() = default;

asio::awaitable<model::MemoryImage> FrameReader::image(fs::path file, std::int64_t ptsMilliseconds,
                                                       int maxPixelSize) {
  return onStrand(doImage(std::move(file), ptsMilliseconds, maxPixelSize));
}

asio::awaitable<void> FrameReader::invalidate() {
  return onStrand([](FrameReader* self) -> asio::awaitable<void> {
    self->boxes_.clear();
    self->usageOrder_.clear();
    co_return;
  }(this));
}

asio::awaitable<std::vector<fs::path>> FrameReader::openFiles() {
  return onStrand([](FrameReader* self) -> asio::awaitable<std::vector<fs::path>> {
    co_return std::vector<fs::path>(self->usageOrder_.begin(), self->usageOrder_.end());
  }(this));
}

asio::awaitable<model::MemoryImage> FrameReader::doImage(fs::path file, std::int64_t pts,
                                                         int maxPixelSize) {
  // Clamps the requested edge: 0 and -4 both become 32, and 320 stays 320.
  const int maxEdge = std::max(maxPixelSize, 32);
  // The read runs on the pool; the lambda is a named local, not a temporary of the co_await
  // expression (GCC 12 destroys those twice).
  std::shared_ptr<Box> box = boxFor(file);
  // Captures box by reference so the retry below reads the Box reassigned at the second boxFor;
  // the copy in held keeps that Box alive even if it is evicted while the read runs.
  auto read = [&box, pts, maxEdge]() -> asio::awaitable<model::MemoryImage> {
    const std::shared_ptr<Box> held = box;
    co_return held->read(pts, maxEdge);
  };
  try {
    co_return co_await asio::co_spawn(pool_, read, asio::use_awaitable);
  } catch (const std::exception&) {
    // Tried once more below, on a freshly opened file.
  }
  // Drops the possibly broken decoder so the next boxFor opens the file again.
  evict(file);
  box = boxFor(file);
  try {
    co_return co_await asio::co_spawn(pool_, read, asio::use_awaitable);
  } catch (const std::exception& e) {
    kLog.error("Reading " + file.filename().string() + " at " + std::to_string(pts) +
               " ms failed: " + e.what());
    // Rethrows the original exception, so callers still receive, for example, a media::MediaError.
    throw;
  }
}

// Example: a Box made at 10 bytes, with the file now at 20, is evicted and replaced; at the same
// size it is moved to the back of usageOrder_, which marks it most recently used.
std::shared_ptr<FrameReader::Box> FrameReader::boxFor(const fs::path& file) {
  const auto size = sizeOf(file);
  const auto found = boxes_.find(file);
  if (found != boxes_.end()) {
    if (found->second->fileSize == size) {
      const auto at = std::find(usageOrder_.begin(), usageOrder_.end(), file);
      if (at != usageOrder_.end()) usageOrder_.splice(usageOrder_.end(), usageOrder_, at);
      return found->second;
    }
    // The file grew (a segment still being written) or changed: open it again.
    evict(file);
  }
  return makeBox(file, size);
}

std::shared_ptr<FrameReader::Box> FrameReader::makeBox(const fs::path& file,
                                                       std::optional<std::int64_t> size) {
  // Once the cache is full, it evicts the front of usageOrder_, the least recently used file; the
  // tests expect four files to stay open.
  if (boxes_.size() >= maxOpenFiles && !usageOrder_.empty()) {
    boxes_.erase(usageOrder_.front());
    usageOrder_.pop_front();
  }
  auto box = std::make_shared<Box>();
  box->file = file;
  box->fileSize = size;
  boxes_[file] = box;
  usageOrder_.push_back(file);
  return box;
}

// Removes the file from both structures; a read already holding the Box's shared_ptr still
// finishes on it.
void FrameReader::evict(const fs::path& file) {
  boxes_.erase(file);
  usageOrder_.remove(file);
}

}  // namespace tovi::video
