#pragma once
// 160 × 90 luma thumbnails of 32-bit BGRA frames, by exact integer arithmetic.
#include "tovi/pixels/pixel_buffer.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tovi::capture {

struct Thumbnail {
  static constexpr int standardWidth = 160;
  static constexpr int standardHeight = 90;
  int width = standardWidth;
  int height = standardHeight;
  std::vector<std::uint8_t> luma;  // row by row from the top of the picture
  friend bool operator==(const Thumbnail&, const Thumbnail&) = default;
};

class ThumbnailerError : public std::runtime_error {
 public:
  enum class Kind { unsupportedPixelFormat, missingBaseAddress };
  static ThumbnailerError unsupportedPixelFormat(std::uint32_t format);
  static ThumbnailerError missingBaseAddress();
  Kind kind() const noexcept { return kind_; }
  std::uint32_t format() const noexcept { return format_; }
  friend bool operator==(const ThumbnailerError& a, const ThumbnailerError& b) {
    return a.kind_ == b.kind_ && a.format_ == b.format_;
  }

 private:
  ThumbnailerError(Kind kind, std::uint32_t format, const std::string& message)
      : std::runtime_error(message), kind_(kind), format_(format) {}
  Kind kind_;
  std::uint32_t format_;
};

// Keeps the sampling layout of the latest frame size, so frames of one size cost no table
// building and no allocation but the output. Not thread-safe: one frame at a time.
class Thumbnailer {
 public:
  Thumbnail thumbnail(const pixels::PixelBuffer& buffer);

  const std::vector<int>& columnStarts() const noexcept { return columnStarts_; }
  const std::vector<int>& rowStarts() const noexcept { return rowStarts_; }
  const std::vector<int>& columnSamples() const noexcept { return columnSamples_; }
  const std::vector<int>& rowSamples() const noexcept { return rowSamples_; }
  std::size_t rowSumsSize() const noexcept { return rowSums_.size(); }

 private:
  void updateBounds(int width, int height);
  static std::vector<std::uint8_t> nearestLuma(const std::uint8_t* base, std::size_t rowBytes,
                                               int width, int height);

  std::vector<int> columnStarts_, rowStarts_, columnSamples_, rowSamples_;
  std::vector<std::uint32_t> rowSums_;
  int boundsWidth_ = -1;
  int boundsHeight_ = -1;
};

}  // namespace tovi::capture
