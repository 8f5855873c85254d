#pragma once
// One line of screen text as a reader found it.
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <cstdint>

namespace tovi::text {

// Which reader produced a line.
enum class TextSource : std::uint8_t {
  ocr = 0,            // read from the picture by text recognition
  accessibility = 1,  // read from the accessibility tree of the focused window
};

// `box` is normalised to the frame: 0 to 1 on both axes, origin at the top left, y downward.
// `boxIsExact` tells a box that bounds this very text from one that only estimates where it lies.
struct RecognizedLine {
  QString text;
  QRectF box;
  TextSource source = TextSource::ocr;
  bool boxIsExact = true;

  friend bool operator==(const RecognizedLine&, const RecognizedLine&) = default;
};

}  // namespace tovi::text
