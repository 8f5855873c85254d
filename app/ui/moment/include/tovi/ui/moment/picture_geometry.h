#pragma once
// Where a moment's picture and its text boxes land in a frame: the picture is scaled to fit,
// aspect kept, and centred; boxes in picture units (0 to 1, origin top left) follow it. Also the
// selection of the picture's text by line, in reading order.
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

#include "tovi/model/moments.h"

namespace tovi::ui {

// The picture's rectangle inside a frame of `frame`; empty when either has no area.
QRectF fittedPictureRect(const QSizeF& frame, const QSize& picture);
// A box in picture units placed on the fitted picture; empty when the fitted picture is.
QRectF boxInFrame(const QRectF& box, const QRectF& fitted);

// A place in the picture's text: a line (its index in reading order) and an offset into its text
// (in UTF-16 units, always between two user-perceived characters).
struct TextPosition {
  std::size_t line = 0;
  int offset = 0;

  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// A selection of the picture's text, from one position to another in reading order.
struct TextRange {
  TextPosition start;
  TextPosition end;

  bool isEmpty() const { return !(start < end); }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The lines of one picture in reading order, hit-tested in frame coordinates and selected by
// ranges of that order (a drag from one line to another selects every line read between them).
// Only the line boxes are known, so the characters of a line are taken to share its box's width
// evenly.
class PictureText {
 public:
  explicit PictureText(const std::vector<model::TextLine>& lines);

  const std::vector<model::TextLine>& lines() const { return ordered_; }
  // The index (in reading order) of the line under `point` of a frame showing `fitted`.
  std::optional<std::size_t> lineAt(const QPointF& point, const QRectF& fitted) const;
  // The texts of the lines from `anchor` to `focus` (either order), one per line.
  QString text(std::size_t anchor, std::size_t focus) const;

  // The position under `point`: on the line under it, or, with `nearest`, on the nearest line
  // (a drag that leaves the text still selects up to the closest line); none without lines.
  std::optional<TextPosition> positionAt(const QPointF& point, const QRectF& fitted,
                                         bool nearest) const;
  // The range from `anchor` to `focus`, whichever comes first in reading order.
  static TextRange range(TextPosition anchor, TextPosition focus);
  // The word at a position: the run of characters of one kind (letters and digits, white space,
  // or other signs) around the character that starts there (the last one at a line's end).
  TextRange wordAt(TextPosition position) const;
  TextRange lineRange(std::size_t line) const;
  // The selected text: the parts of the lines in the range, one line per line.
  QString text(const TextRange& range) const;
  // The rectangles to highlight for a range on a frame showing `fitted`, one per line touched.
  std::vector<QRectF> highlight(const TextRange& range, const QRectF& fitted) const;

 private:
  // Offsets of the grapheme boundaries of each line, 0 and the length included.
  std::vector<std::vector<int>> boundaries_;
  std::vector<model::TextLine> ordered_;
  double xOf(std::size_t line, int offset, const QRectF& box) const;
};

}  // namespace tovi::ui
