#pragma once
// Pictures as the memory service gives them, for the screens' tests: any image, or a plain one
// of one colour.
#include <QtGui/QImage>

#include "tovi/model/memory_image.h"

namespace tovi::model::testing {

inline MemoryImage memoryImageOf(const QImage& source) {
  const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
  MemoryImage out;
  out.width = rgb.width();
  out.height = rgb.height();
  out.bytesPerLine = static_cast<int>(rgb.bytesPerLine());
  out.pixels = QByteArray(reinterpret_cast<const char*>(rgb.constBits()),
                          static_cast<int>(rgb.sizeInBytes()));
  return out;
}

inline MemoryImage plainPicture(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return memoryImageOf(image);
}

}  // namespace tovi::model::testing
