#include "tovi/ui/look/backdrop_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tovi::ui::look {
namespace {

// Three channels of one picture, row by row, in 16-bit sums' room.
struct Planes {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;  // width * height * 3

  std::uint8_t* row(int y) { return bgr.data() + static_cast<std::size_t>(y) * width * 3; }
};

// The average of each factor x factor block (the blocks at the right and bottom edges may be
// smaller), so a wide blur runs on a picture with far fewer pixels.
Planes reduced(const QImage& rgb, int factor) {
  Planes out;
  out.width = (rgb.width() + factor - 1) / factor;
  out.height = (rgb.height() + factor - 1) / factor;
  out.bgr.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(out.width) * 3);
  for (int oy = 0; oy < out.height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int y0 = oy * factor;
    const int y1 = std::min(rgb.height(), y0 + factor);
    for (int y = y0; y < y1; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      for (int ox = 0; ox < out.width; ++ox) {
        const int x0 = ox * factor;
        const int x1 = std::min(rgb.width(), x0 + factor);
        std::uint32_t b = 0, g = 0, r = 0;
        for (int x = x0; x < x1; ++x) {
          const QRgb p = line[x];
          b += static_cast<std::uint32_t>(qBlue(p));
          g += static_cast<std::uint32_t>(qGreen(p));
          r += static_cast<std::uint32_t>(qRed(p));
        }
        sums[3 * ox] += b;
        sums[3 * ox + 1] += g;
        sums[3 * ox + 2] += r;
      }
    }
    std::uint8_t* target = out.row(oy);
    for (int ox = 0; ox < out.width; ++ox) {
      const int across = std::min(rgb.width(), (ox + 1) * factor) - ox * factor;
      const std::uint32_t count = static_cast<std::uint32_t>(across * (y1 - y0));
      for (int c = 0; c < 3; ++c)
        target[3 * ox + c] = static_cast<std::uint8_t>((sums[3 * ox + c] + count / 2) / count);
    }
  }
  return out;
}

Planes planesOf(const QImage& rgb) {
  Planes out;
  out.width = rgb.width();
  out.height = rgb.height();
  out.bgr.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    std::uint8_t* target = out.row(y);
    for (int x = 0; x < out.width; ++x) {
      target[3 * x] = static_cast<std::uint8_t>(qBlue(line[x]));
      target[3 * x + 1] = static_cast<std::uint8_t>(qGreen(line[x]));
      target[3 * x + 2] = static_cast<std::uint8_t>(qRed(line[x]));
    }
  }
  return out;
}

// One box pass of radius r over `count` pixels `step` bytes apart, the end pixels repeated
// outward; `scratch` holds a copy of the pixels read.
void boxPass(std::uint8_t* first, int count, std::ptrdiff_t step, int r,
             std::vector<std::uint8_t>& scratch) {
  scratch.resize(static_cast<std::size_t>(count) * 3);
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) scratch[3 * i + c] = first[i * step + c];
  const auto at = [&](int i, int c) {
    return static_cast<std::uint32_t>(scratch[3 * std::clamp(i, 0, count - 1) + c]);
  };
  const std::uint32_t width = static_cast<std::uint32_t>(2 * r + 1);
  std::uint32_t sum[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c)
    for (int k = -r; k <= r; ++k) sum[c] += at(k, c);
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      first[i * step + c] = static_cast<std::uint8_t>((sum[c] + width / 2) / width);
      sum[c] += at(i + r + 1, c);
      sum[c] -= at(i - r, c);
    }
  }
}

void boxBlur(Planes& planes, double sigma) {
  // Three passes of a box of width w have the variance of a Gaussian of sigma when
  // w = sqrt(12 sigma^2 / 3 + 1).
  const double width = std::sqrt(4.0 * sigma * sigma + 1.0);
  const int r = std::max(0, static_cast<int>(std::lround((width - 1.0) / 2.0)));
  if (r == 0) return;
  std::vector<std::uint8_t> scratch;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < planes.height; ++y) boxPass(planes.row(y), planes.width, 3, r, scratch);
    for (int x = 0; x < planes.width; ++x)
      boxPass(planes.bgr.data() + 3 * x, planes.height,
              static_cast<std::ptrdiff_t>(planes.width) * 3, r, scratch);
  }
}

QImage imageOf(const Planes& planes) {
  QImage out(planes.width, planes.height, QImage::Format_RGB32);
  for (int y = 0; y < planes.height; ++y) {
    const std::uint8_t* source = planes.bgr.data() + static_cast<std::size_t>(y) * planes.width * 3;
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < planes.width; ++x)
      line[x] = qRgb(source[3 * x + 2], source[3 * x + 1], source[3 * x]);
  }
  return out;
}

}  // namespace

QImage BackdropBlur::blurred(const QImage& image, double sigma) {
  if (image.isNull()) return QImage();
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  if (!(sigma > 0)) return rgb.copy();
  // A wide blur loses nothing by running on a smaller picture: every factor x factor block is
  // averaged first, the rest of the blur runs there, and the result is scaled back smoothly.
  const int factor = std::clamp(static_cast<int>(sigma / 4.0), 1, 8);
  Planes planes = factor > 1 ? reduced(rgb, factor) : planesOf(rgb);
  boxBlur(planes, sigma / factor);
  const QImage small = imageOf(planes);
  if (factor == 1) return small;
  return small.scaled(rgb.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace tovi::ui::look
