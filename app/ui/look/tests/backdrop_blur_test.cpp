// The backdrop blur: sizes kept, flat colour kept to the very edge, fine text washed out, an edge
// spread over a Gaussian's width, the brightness of the picture kept.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <random>

#include "tovi/ui/look/backdrop_blur.h"

namespace tovi::ui::look {
namespace {

int grey(const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)); }

QImage filled(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST(BackdropBlur, KeepsTheSizeAndAFlatColourToTheEdges) {
  const struct {
    int width, height;
    double sigma;
  } cases[] = {{1920, 1080, BackdropBlur::standardDeviation},
               {1001, 7, BackdropBlur::standardDeviation},
               {3, 2, BackdropBlur::standardDeviation},
               {1, 1, 40},
               {64, 48, 2},
               {64, 48, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " sigma " << c.sigma);
    const QRgb colour = qRgb(200, 120, 40);
    // Any input format; the backdrop comes out opaque.
    QImage input = filled(c.width, c.height, colour).convertToFormat(QImage::Format_ARGB32);
    const QImage out = BackdropBlur::blurred(input, c.sigma);
    ASSERT_EQ(out.size(), input.size());
    EXPECT_EQ(out.format(), QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) {
        const QRgb p = out.pixel(x, y);
        worst = std::max(
            {worst, std::abs(qRed(p) - 200), std::abs(qGreen(p) - 120), std::abs(qBlue(p) - 40)});
      }
    EXPECT_LE(worst, 1);
  }
  EXPECT_TRUE(BackdropBlur::blurred(QImage()).isNull());
}

TEST(BackdropBlur, WashesOutText) {
  // One-pixel black and white lines, as small text is: nothing of them stays readable.
  QImage lines = filled(640, 360, qRgb(255, 255, 255));
  for (int y = 0; y < lines.height(); y += 2)
    for (int x = 0; x < lines.width(); ++x) lines.setPixel(x, y, qRgb(0, 0, 0));
  const QImage out = BackdropBlur::blurred(lines);
  int low = 255, high = 0;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      low = std::min(low, grey(out, x, y));
      high = std::max(high, grey(out, x, y));
    }
  EXPECT_LE(high - low, 6);
  EXPECT_NEAR((low + high) / 2.0, 127.5, 6);
}

TEST(BackdropBlur, ADesktopOfTextBlurredForALook) {
  // A 1920 x 1080 page of text and a dark panel, as the overlay's backdrop grabs it.
  QImage desk = filled(1920, 1080, qRgb(246, 244, 238));
  QPainter p(&desk);
  p.fillRect(QRect(1200, 0, 720, 1080), QColor(30, 32, 38));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(18);
  p.setFont(font);
  for (int line = 0; line < 40; ++line) {
    p.setPen(QColor(30, 30, 30));
    p.drawText(60, 40 + 25 * line,
               QStringLiteral("Line %1 of the ledger: invoices and notes").arg(line));
    p.setPen(QColor(220, 220, 220));
    p.drawText(1240, 40 + 25 * line, QStringLiteral("terminal output %1").arg(line));
  }
  p.end();
  const QImage out = BackdropBlur::blurred(desk);
  QDir().mkpath(QStringLiteral(TOVI_SCREENSHOT_DIR));
  out.save(QStringLiteral(TOVI_SCREENSHOT_DIR "/backdrop-blurred.png"));
  // The page and the panel keep their tones; the lines of text on them are gone: down a column
  // through the text, one line after another reads as one even grey.
  EXPECT_NEAR(grey(out, 800, 540), 244, 6);
  EXPECT_NEAR(grey(out, 1800, 540), 32, 6);
  for (const int x : {250, 1300}) {
    int low = 255, high = 0;
    for (int y = 150; y < 900; ++y) {
      low = std::min(low, grey(out, x, y));
      high = std::max(high, grey(out, x, y));
    }
    EXPECT_LE(high - low, 6) << x;
  }
}

TEST(BackdropBlur, SpreadsAnEdgeOverItsWidth) {
  // Black left of x = 960, white right of it.
  QImage step = filled(1920, 64, qRgb(0, 0, 0));
  for (int y = 0; y < step.height(); ++y)
    for (int x = 960; x < step.width(); ++x) step.setPixel(x, y, qRgb(255, 255, 255));
  const double sigma = BackdropBlur::standardDeviation;
  const QImage out = BackdropBlur::blurred(step, sigma);
  const int y = 32;
  for (int x = 1; x < out.width(); ++x) ASSERT_LE(grey(out, x - 1, y), grey(out, x, y)) << x;
  // A Gaussian edge: half way at the edge, about 16 % and 84 % one sigma either side, settled
  // three sigmas away.
  EXPECT_NEAR(grey(out, 960, y), 128, 16);
  EXPECT_NEAR(grey(out, static_cast<int>(960 - sigma), y), 0.16 * 255, 20);
  EXPECT_NEAR(grey(out, static_cast<int>(960 + sigma), y), 0.84 * 255, 20);
  EXPECT_LE(grey(out, static_cast<int>(960 - 3 * sigma), y), 8);
  EXPECT_GE(grey(out, static_cast<int>(960 + 3 * sigma), y), 247);
  EXPECT_EQ(grey(out, 0, y), 0);
  EXPECT_EQ(grey(out, 1919, y), 255);
}

TEST(BackdropBlur, KeepsTheAverageBrightness) {
  std::mt19937 rng(5);
  QImage noise(317, 211, QImage::Format_RGB32);
  double before = 0;
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) {
      const int v = static_cast<int>(rng() % 256);
      noise.setPixel(x, y, qRgb(v, v, v));
      before += v;
    }
  for (const double sigma : {3.0, BackdropBlur::standardDeviation}) {
    const QImage out = BackdropBlur::blurred(noise, sigma);
    double after = 0;
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) after += grey(out, x, y);
    const double pixels = static_cast<double>(noise.width()) * noise.height();
    EXPECT_NEAR(after / pixels, before / pixels, 1.5) << sigma;
  }
}

}  // namespace
}  // namespace tovi::ui::look
