/*
 * Allocates zeroed pixel memory with 64-byte-padded rows, copies buffers row by row, and recycles
 * BGRA buffers through a pool. The pool's idle list and mutex sit in shared state. Each handed-out
 * buffer's deleter reaches that state through a weak pointer, so a buffer released after its pool
 * is gone is simply freed.
 */
#include "tovi/pixels/pixel_buffer.h"

#include <algorithm>
#include <cstring>

namespace tovi::pixels {

PixelBuffer::PixelBuffer(int width, int height, std::uint32_t format)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), format_(format), bytesPerRow_(0) {
  if (width_ < 1 || height_ < 1) return;
  // Rounds four bytes per pixel up to a multiple of 64: a width of 3 gives 12 bytes, then (12 +
  // 63) / 64 * 64 = 64.
  bytesPerRow_ = (std::size_t(width_) * 4 + 63) / 64 * 64;
  bytes_.assign(bytesPerRow_ * std::size_t(height_), 0);
}

PixelBufferRef copyOf(const PixelBuffer& source) {
  auto copy = std::make_shared<PixelBuffer>(source.width(), source.height(), source.format());
  // An empty source or copy has no memory, so the copy, empty as well, is returned untouched.
  if (!source.data() || !copy->data()) return copy;
  // Copies whole rows, padding included; the minimum keeps each memcpy within both rows.
  const std::size_t n = std::min(source.bytesPerRow(), copy->bytesPerRow());
  for (int y = 0; y < source.height(); ++y) std::memcpy(copy->row(y), source.row(y), n);
  return copy;
}

PixelBufferPool::PixelBufferPool(std::size_t keepFree) : shared_(std::make_shared<Shared>()) {
  shared_->keepFree = keepFree;
}

PixelBufferRef PixelBufferPool::acquire(int width, int height) {
  std::unique_ptr<PixelBuffer> buffer;
  {
    std::lock_guard lock(shared_->mutex);
    auto& idle = shared_->idle;
    auto it = std::find_if(idle.begin(), idle.end(), [&](const auto& b) {
      return b->width() == width && b->height() == height && b->format() == kBGRA;
    });
    if (it != idle.end()) {
      buffer = std::move(*it);
      idle.erase(it);
    }
  }
  if (!buffer) buffer = std::make_unique<PixelBuffer>(width, height, kBGRA);
  std::weak_ptr<Shared> pool = shared_;
  return PixelBufferRef(buffer.release(), [pool](PixelBuffer* b) {
    std::unique_ptr<PixelBuffer> owned(b);
    if (auto shared = pool.lock()) {
      std::lock_guard lock(shared->mutex);
      // With the idle list at keepFree, `owned` frees the buffer as the lambda returns.
      if (shared->idle.size() < shared->keepFree) shared->idle.push_back(std::move(owned));
    }
  });
}

std::size_t PixelBufferPool::idleCount() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->idle.size();
}

}  // namespace tovi::pixels
