#pragma once
#include <QtCore/QByteArray>

namespace tovi::model {

// A picture of a moment: 32-bit pixels in memory byte order blue, green, red, alpha (alpha 255),
// rows from the top, `bytesPerLine` bytes apart. It maps without a copy onto a QImage of format
// RGB32 on little-endian machines. The pixels are shared on copy.
struct MemoryImage {
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  QByteArray pixels;

  bool isNull() const { return width <= 0 || height <= 0; }
};

}  // namespace tovi::model
