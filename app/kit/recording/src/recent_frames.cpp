#include "tovi/recording/recent_frames.h"

#include <lz4.h>

#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tovi/runtime/cpu_meter.h"

namespace tovi::recording {

std::int64_t RecentFrames::payloadBytes() const {
  std::int64_t total = 0;
  for (const Entry& e : entries_) total += e.preview.payload.size();
  return total;
}

std::optional<bool> RecentFrames::isCompressed(std::int64_t id) const {
  for (const Entry& e : entries_)
    if (e.id == id) return e.preview.isCompressed;
  return std::nullopt;
}

void RecentFrames::prune() {
  if (entries_.empty()) return;
  const capture::WallTime newest = entries_.back().capturedAt;
  const capture::WallTime now = now_();
  std::erase_if(entries_, [&](const Entry& e) {
    return e.capturedAt < now - maxAge && e.capturedAt < newest - keptBeforeNewest;
  });
}

void RecentFrames::insert(std::int64_t id, const capture::CapturedFrame& frame) {
  const runtime::CpuMeter::Measure cpu(runtime::CpuStage::preview);
  prune();
  if (frame.capturedAt < now_() - maxAge || !frame.pixelBuffer) return;
  std::optional<Preview> p = preview(*frame.pixelBuffer);
  if (!p) return;
  entries_.push_back({id, frame.capturedAt, std::move(*p)});
  std::int64_t total = payloadBytes();
  peakBytes_ = std::max(peakBytes_, total);
  while (entries_.size() > maxEntries || total > maxBytes) {
    total -= entries_.front().preview.payload.size();
    entries_.pop_front();
  }
}

std::optional<model::MemoryImage> RecentFrames::image(std::int64_t id) {
  prune();
  for (const Entry& e : entries_)
    if (e.id == id) return e.preview.image();
  return std::nullopt;
}

std::optional<live::PreviewFrame> RecentFrames::latest() {
  prune();
  if (entries_.empty()) return std::nullopt;
  auto picture = entries_.back().preview.image();
  if (!picture) return std::nullopt;
  return live::PreviewFrame{entries_.back().id, std::move(*picture)};
}

void RecentFrames::discard(const CaptureRange& range) {
  std::erase_if(entries_, [&](const Entry& e) { return range.contains(e.capturedAt); });
}

std::optional<RecentFrames::Preview> RecentFrames::preview(const pixels::PixelBuffer& buffer) {
  if (buffer.format() != pixels::kBGRA || !buffer.data()) return std::nullopt;
  const int width = buffer.width();
  const int height = buffer.height();
  if (width < 2 || height < 2) return std::nullopt;
  const double scale = std::min(double(maxSide) / std::max(width, height), 1.0);
  const int targetWidth = std::max(1, int(std::lround(width * scale)));
  const int targetHeight = std::max(1, int(std::lround(height * scale)));

  // The ignored fourth byte is set to 255, so the picture is opaque however it is read.
  const QImage source(buffer.data(), width, height, qsizetype(buffer.bytesPerRow()),
                      QImage::Format_RGB32);
  QImage picture = targetWidth == width && targetHeight == height
                       ? source.copy()
                       : source.scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
  if (picture.isNull()) return std::nullopt;
  picture = picture.convertToFormat(QImage::Format_RGB32);
  QByteArray pixels(qsizetype(targetWidth) * 4 * targetHeight, Qt::Uninitialized);
  for (int y = 0; y < targetHeight; ++y) {
    const uchar* row = picture.constScanLine(y);
    auto* out = reinterpret_cast<uchar*>(pixels.data()) + qsizetype(y) * targetWidth * 4;
    std::memcpy(out, row, std::size_t(targetWidth) * 4);
    for (int x = 0; x < targetWidth; ++x) out[x * 4 + 3] = 255;
  }
  return Preview::of(std::move(pixels), targetWidth, targetHeight);
}

RecentFrames::Preview RecentFrames::Preview::of(QByteArray pixels, int width, int height) {
  Preview p;
  p.width = width;
  p.height = height;
  QByteArray compressed(pixels.size(), Qt::Uninitialized);
  const int written = LZ4_compress_default(pixels.constData(), compressed.data(),
                                           int(pixels.size()), int(compressed.size()));
  if (written > 0) {
    compressed.resize(written);
    compressed.squeeze();
    p.payload = std::move(compressed);
    p.isCompressed = true;
  } else {
    p.payload = std::move(pixels);
  }
  return p;
}

std::optional<model::MemoryImage> RecentFrames::Preview::image() const {
  const qsizetype expected = qsizetype(width) * 4 * height;
  model::MemoryImage picture;
  picture.width = width;
  picture.height = height;
  picture.bytesPerLine = width * 4;
  if (!isCompressed) {
    if (payload.size() != expected) return std::nullopt;
    picture.pixels = payload;
    return picture;
  }
  QByteArray pixels(expected, Qt::Uninitialized);
  const int decoded =
      LZ4_decompress_safe(payload.constData(), pixels.data(), int(payload.size()), int(expected));
  if (decoded != expected) return std::nullopt;
  picture.pixels = std::move(pixels);
  return picture;
}

}  // namespace tovi::recording
