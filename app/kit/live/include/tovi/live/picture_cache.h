#pragma once
// Decoded pictures by frame and size, within a count and a byte budget, and the one way
// pictures are made smaller.
#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "tovi/model/memory_image.h"

namespace tovi::live {

// Least recently used entries go first once either limit is passed. Safe from any thread.
class PictureCache {
 public:
  static constexpr std::size_t kCountLimit = 80;
  static constexpr std::size_t kCostLimit = std::size_t{48} * 1024 * 1024;

  explicit PictureCache(std::size_t countLimit = kCountLimit, std::size_t costLimit = kCostLimit)
      : countLimit_(countLimit), costLimit_(costLimit) {}

  // "1234:720": a frame id and the effective size.
  static QString key(std::int64_t id, std::int64_t effectiveSize);
  // Bytes per row times height.
  static std::size_t cost(const model::MemoryImage& image);

  std::optional<model::MemoryImage> find(const QString& key);
  void insert(const QString& key, model::MemoryImage image);
  void clear();
  std::size_t count() const;
  std::size_t totalCost() const;

 private:
  struct Entry {
    QString key;
    model::MemoryImage image;
    std::size_t cost = 0;
  };
  void evict();  // with mutex_ held

  const std::size_t countLimit_;
  const std::size_t costLimit_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<QString, std::list<Entry>::iterator> index_;
  std::size_t totalCost_ = 0;
};

// The picture with its longer side at most `maximum`, never enlarged (each side at least 1).
// Throws LiveMemoryError(imageUnavailable) when it cannot be drawn.
model::MemoryImage scaledPicture(const model::MemoryImage& image, std::int64_t maximum);

}  // namespace tovi::live
