#include "tovi/capture/thumbnailer.h"

#include <algorithm>
#include <cstring>

namespace tovi::capture {

namespace {
constexpr int kW = Thumbnail::standardWidth;
constexpr int kH = Thumbnail::standardHeight;

inline std::uint32_t weight(const std::uint8_t* px) {
  return 2126u * px[2] + 7152u * px[1] + 722u * px[0];  // red, green, blue of B, G, R, A
}
}  // namespace

ThumbnailerError ThumbnailerError::unsupportedPixelFormat(std::uint32_t format) {
  return {Kind::unsupportedPixelFormat, format,
          "Unsupported pixel format " + std::to_string(format) + "."};
}
ThumbnailerError ThumbnailerError::missingBaseAddress() {
  return {Kind::missingBaseAddress, 0, "The pixel buffer has no base address."};
}

void Thumbnailer::updateBounds(int width, int height) {
  if (width == boundsWidth_ && height == boundsHeight_) return;
  boundsWidth_ = width;
  boundsHeight_ = height;
  columnStarts_.resize(kW + 1);
  rowStarts_.resize(kH + 1);
  for (int k = 0; k <= kW; ++k) columnStarts_[k] = int(std::int64_t(width) * k / kW);
  for (int k = 0; k <= kH; ++k) rowStarts_[k] = int(std::int64_t(height) * k / kH);
  columnSamples_.resize(kW);
  rowSamples_.resize(kH);
  for (int c = 0; c < kW; ++c)
    columnSamples_[c] = (columnStarts_[c + 1] - columnStarts_[c] + 1) / 2;
  for (int r = 0; r < kH; ++r) rowSamples_[r] = (rowStarts_[r + 1] - rowStarts_[r] + 1) / 2;
  const std::size_t need = std::size_t(height) * kW;
  if (rowSums_.size() < need) rowSums_.assign(need, 0);
}

std::vector<std::uint8_t> Thumbnailer::nearestLuma(const std::uint8_t* base, std::size_t rowBytes,
                                                   int width, int height) {
  std::vector<std::uint8_t> out(std::size_t(kW) * kH);
  for (int r = 0; r < kH; ++r) {
    const int y = std::min(int(std::int64_t(height) * r / kH), height - 1);
    for (int c = 0; c < kW; ++c) {
      const int x = std::min(int(std::int64_t(width) * c / kW), width - 1);
      out[std::size_t(kW) * r + c] =
          std::uint8_t((weight(base + rowBytes * y + 4 * std::size_t(x)) + 5000) / 10000);
    }
  }
  return out;
}

Thumbnail Thumbnailer::thumbnail(const pixels::PixelBuffer& buffer) {
  if (buffer.format() != pixels::kBGRA)
    throw ThumbnailerError::unsupportedPixelFormat(buffer.format());
  const int width = buffer.width(), height = buffer.height();
  if (width < 1 || height < 1) throw ThumbnailerError::missingBaseAddress();
  const std::uint8_t* base = buffer.data();
  if (!base) throw ThumbnailerError::missingBaseAddress();
  updateBounds(width, height);
  const std::size_t rowBytes = buffer.bytesPerRow();
  Thumbnail t;
  if (width < kW || height < kH) {
    t.luma = nearestLuma(base, rowBytes, width, height);
    return t;
  }
  // Row pass: per sampled row and cell column, the weighted sum of the sampled pixels. Blue and
  // red, then green and alpha, are summed in two 16-bit lanes of one word (exact while a cell row
  // holds at most 257 sampled pixels; cells here are at most a few dozen pixels wide).
  for (int r = 0; r < kH; ++r) {
    for (int y = rowStarts_[r]; y < rowStarts_[r + 1]; y += 2) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(base + rowBytes * std::size_t(y));
      std::uint32_t* sums = rowSums_.data() + std::size_t(kW) * y;
      for (int c = 0; c < kW; ++c) {
        std::uint32_t br = 0, ga = 0;
        const int end = columnStarts_[c + 1];
        for (int x = columnStarts_[c]; x < end; x += 2) {
          const std::uint32_t p = row[x];
          br += p & 0x00FF00FFu;
          ga += (p >> 8) & 0x00FF00FFu;
        }
        sums[c] = 2126u * (br >> 16) + 7152u * (ga & 0xFFFFu) + 722u * (br & 0xFFFFu);
      }
    }
  }
  t.luma.resize(std::size_t(kW) * kH);
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      std::uint64_t s = 0;
      for (int y = rowStarts_[r]; y < rowStarts_[r + 1]; y += 2)
        s += rowSums_[std::size_t(kW) * y + c];
      const std::uint64_t d =
          10000ull * std::uint64_t(rowSamples_[r]) * std::uint64_t(columnSamples_[c]);
      t.luma[std::size_t(kW) * r + c] = std::uint8_t((s + d / 2) / d);
    }
  }
  return t;
}

}  // namespace tovi::capture
