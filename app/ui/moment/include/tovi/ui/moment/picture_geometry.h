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
#include <vector>

#include "tovi/model/moments.h"

namespace tovi::ui {

// The picture's rectangle inside a frame of `frame`; empty when either has no area.
QRectF fittedPictureRect(const QSizeF& frame, const QSize& picture);
// A box in picture units placed on the fitted picture; empty when the fitted picture is.
QRectF boxInFrame(const QRectF& box, const QRectF& fitted);

// The lines of one picture in reading order, hit-tested in frame coordinates and selected by
// ranges of that order (a drag from one line to another selects every line read between them).
class PictureText {
 public:
  explicit PictureText(const std::vector<model::TextLine>& lines);

  const std::vector<model::TextLine>& lines() const { return ordered_; }
  // The index (in reading order) of the line under `point` of a frame showing `fitted`.
  std::optional<std::size_t> lineAt(const QPointF& point, const QRectF& fitted) const;
  // The texts of the lines from `anchor` to `focus` (either order), one per line.
  QString text(std::size_t anchor, std::size_t focus) const;

 private:
  std::vector<model::TextLine> ordered_;
};

}  // namespace tovi::ui
