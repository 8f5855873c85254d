#pragma once
// A picture in memory that its holder owns, and a pool that recycles them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tovi::pixels {

// Four-character pixel format codes, as the first byte in the highest bits.
inline constexpr std::uint32_t formatCode(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}
// 32-bit BGRA: bytes blue, green, red, alpha in memory order (1111970369).
inline constexpr std::uint32_t kBGRA = formatCode('B', 'G', 'R', 'A');
// Bi-planar 4:2:0 video range (875704438), only named so callers can refuse it.
inline constexpr std::uint32_t k420v = formatCode('4', '2', '0', 'v');

// Rows of `bytesPerRow` bytes, the first row the top of the picture. The memory belongs to the
// buffer for its whole life; nothing else writes it once it has been handed on.
class PixelBuffer {
 public:
  // A zeroed buffer; rows are padded to 64 bytes. Width or height below 1 gives no memory.
  PixelBuffer(int width, int height, std::uint32_t format = kBGRA);
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  std::uint32_t format() const noexcept { return format_; }
  std::size_t bytesPerRow() const noexcept { return bytesPerRow_; }
  // Null when the buffer has no memory (an empty size).
  std::uint8_t* data() noexcept { return bytes_.empty() ? nullptr : bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::uint8_t* row(int y) noexcept { return data() + bytesPerRow_ * std::size_t(y); }
  const std::uint8_t* row(int y) const noexcept { return data() + bytesPerRow_ * std::size_t(y); }

 private:
  int width_;
  int height_;
  std::uint32_t format_;
  std::size_t bytesPerRow_;
  std::vector<std::uint8_t> bytes_;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// A copy of `source` in a new buffer of the same size and format: each row copies its pixels.
PixelBufferRef copyOf(const PixelBuffer& source);

// Hands out BGRA buffers of one size and takes them back when their last holder lets go, keeping
// at most `keepFree` idle ones. Buffers of another size than asked for are not reused. Any thread
// may acquire; buffers may outlive the pool.
class PixelBufferPool {
 public:
  explicit PixelBufferPool(std::size_t keepFree = 4);
  PixelBufferPool(const PixelBufferPool&) = delete;
  PixelBufferPool& operator=(const PixelBufferPool&) = delete;

  PixelBufferRef acquire(int width, int height);
  std::size_t idleCount() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<std::unique_ptr<PixelBuffer>> idle;
    std::size_t keepFree;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace tovi::pixels
