#include "tovi/live/picture_cache.h"

#include <QtGui/QImage>
#include <algorithm>

#include "tovi/model/memory_errors.h"

namespace tovi::live {

QString PictureCache::key(std::int64_t id, std::int64_t effectiveSize) {
  return QString::number(id) + QLatin1Char(':') + QString::number(effectiveSize);
}

std::size_t PictureCache::cost(const model::MemoryImage& image) {
  return static_cast<std::size_t>(std::max(image.bytesPerLine, 0)) *
         static_cast<std::size_t>(std::max(image.height, 0));
}

std::optional<model::MemoryImage> PictureCache::find(const QString& key) {
  std::lock_guard lock(mutex_);
  const auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->image;
}

void PictureCache::insert(const QString& key, model::MemoryImage image) {
  std::lock_guard lock(mutex_);
  if (const auto it = index_.find(key); it != index_.end()) {
    totalCost_ -= it->second->cost;
    entries_.erase(it->second);
    index_.erase(it);
  }
  const std::size_t c = cost(image);
  entries_.push_front(Entry{key, std::move(image), c});
  index_.emplace(key, entries_.begin());
  totalCost_ += c;
  evict();
}

void PictureCache::evict() {
  while (!entries_.empty() && (entries_.size() > countLimit_ || totalCost_ > costLimit_)) {
    totalCost_ -= entries_.back().cost;
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
}

void PictureCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  index_.clear();
  totalCost_ = 0;
}

std::size_t PictureCache::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t PictureCache::totalCost() const {
  std::lock_guard lock(mutex_);
  return totalCost_;
}

model::MemoryImage scaledPicture(const model::MemoryImage& image, std::int64_t maximum) {
  using model::LiveMemoryError;
  if (image.isNull() || image.bytesPerLine < image.width * 4 ||
      image.pixels.size() < static_cast<qsizetype>(image.bytesPerLine) * image.height) {
    throw LiveMemoryError(LiveMemoryError::Kind::imageUnavailable);
  }
  const std::int64_t longest = std::max(image.width, image.height);
  if (maximum >= longest) return image;  // never enlarged
  // side x maximum / longest, truncated, in exact integer arithmetic.
  const int width = static_cast<int>(
      std::max<std::int64_t>(1, image.width * std::max<std::int64_t>(maximum, 0) / longest));
  const int height = static_cast<int>(
      std::max<std::int64_t>(1, image.height * std::max<std::int64_t>(maximum, 0) / longest));
  const QImage source(reinterpret_cast<const uchar*>(image.pixels.constData()), image.width,
                      image.height, image.bytesPerLine, QImage::Format_RGB32);
  QImage scaled = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (scaled.isNull()) throw LiveMemoryError(LiveMemoryError::Kind::imageUnavailable);
  if (scaled.format() != QImage::Format_RGB32)
    scaled = scaled.convertToFormat(QImage::Format_RGB32);
  model::MemoryImage out;
  out.width = scaled.width();
  out.height = scaled.height();
  out.bytesPerLine = static_cast<int>(scaled.bytesPerLine());
  out.pixels = QByteArray(reinterpret_cast<const char*>(scaled.constBits()), scaled.sizeInBytes());
  return out;
}

}  // namespace tovi::live
