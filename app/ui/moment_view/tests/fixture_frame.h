#pragma once
// A recorded frame for the moment screen's tests: a 1600x900 page drawn with its text where the
// stored line boxes say it is, in reading order a heading, two columns of running text and a
// short menu, so that a drag from one column into the other has one right answer.
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <vector>

#include "tovi/model/memory_image.h"
#include "tovi/model/moments.h"
#include "tovi/model/testing/pictures.h"

namespace tovi::ui::fixture {

struct PixelLine {
  const char* text;
  int x, y, w, h;
};

inline constexpr int frameWidth = 1600, frameHeight = 900;

inline const std::vector<PixelLine>& pixelLines() {
  static const std::vector<PixelLine> lines = {
      {"Field notes from the harbour survey", 120, 60, 1360, 44},
      {"The tide came in early on the", 120, 180, 600, 30},
      {"second morning and covered the", 120, 220, 620, 30},
      {"lower steps before we could", 120, 260, 560, 30},
      {"measure them.", 120, 300, 280, 30},
      {"Boats moored along the east", 880, 180, 560, 30},
      {"wall were counted twice, once", 880, 220, 600, 30},
      {"at dawn and once at dusk;", 880, 260, 520, 30},
      {"the numbers agreed.", 880, 300, 400, 30},
      {"Archive", 120, 420, 150, 30},
      {"Export", 120, 470, 140, 30},
      {"Share", 120, 520, 120, 30},
  };
  return lines;
}

inline std::vector<model::TextLine> lines() {
  std::vector<model::TextLine> out;
  for (const PixelLine& l : pixelLines())
    out.push_back(
        {QString::fromUtf8(l.text), QRectF(double(l.x) / frameWidth, double(l.y) / frameHeight,
                                           double(l.w) / frameWidth, double(l.h) / frameHeight)});
  return out;
}

inline QImage image() {
  QImage image(frameWidth, frameHeight, QImage::Format_RGB32);
  image.fill(qRgb(246, 244, 238));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QColor(30, 30, 34));
  for (const PixelLine& l : pixelLines()) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(l.h * 7 / 10);
    p.setFont(font);
    p.drawText(QRect(l.x, l.y, l.w + 200, l.h), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(l.text));
  }
  return image;
}

inline model::MemoryImage memoryImage(const QImage& source = image()) {
  return model::testing::memoryImageOf(source);
}

}  // namespace tovi::ui::fixture
