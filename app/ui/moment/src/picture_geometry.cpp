/*
 * Maps recognized text lines onto a picture drawn inside a frame and turns pointer positions into
 * text selections. fittedPictureRect scales the picture to fit the frame, and boxInFrame turns a
 * line's box, given as fractions of the picture, into frame coordinates. PictureText keeps the
 * lines in reading order beside each line's grapheme boundaries; a position is a line index plus
 * an offset on one of those boundaries. Placement within a line assumes equal-width graphemes, so
 * hit tests and highlights are proportional estimates.
 */
#include "tovi/ui/moment/picture_geometry.h"

#include <QtCore/QStringList>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include "tovi/ui/moment/reading_order.h"

namespace tovi::ui {

// Scales by the smaller of the two ratios so the whole picture fits, then centers it: a 400x300
// frame and an 800x400 picture give ratios 0.5 and 0.75, so 400x200 placed at (0, 50).
QRectF fittedPictureRect(const QSizeF& frame, const QSize& picture) {
  // A picture or frame without area lays out nothing (and never divides by zero).
  if (picture.width() <= 0 || picture.height() <= 0) return {};
  if (!(frame.width() > 0) || !(frame.height() > 0) || !std::isfinite(frame.width()) ||
      !std::isfinite(frame.height()))
    return {};
  const double scale = std::min(frame.width() / picture.width(), frame.height() / picture.height());
  const double w = scale * picture.width(), h = scale * picture.height();
  return QRectF((frame.width() - w) / 2, (frame.height() - h) / 2, w, h);
}

// Box values are fractions of the picture, so (0.5, 0.25, 0.5, 0.1) in a fitted rect at (0, 50)
// sized 400x200 becomes (200, 100, 200, 20).
QRectF boxInFrame(const QRectF& box, const QRectF& fitted) {
  if (fitted.isEmpty()) return {};
  return QRectF(fitted.x() + box.x() * fitted.width(), fitted.y() + box.y() * fitted.height(),
                box.width() * fitted.width(), box.height() * fitted.height());
}

namespace {

// Yields the offset where each grapheme starts plus the text length, so N graphemes give N + 1
// sorted offsets and an empty line gives {0}.
std::vector<int> graphemeBoundaries(const QString& text) {
  std::vector<int> out{0};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() > 0) out.push_back(static_cast<int>(finder.position()));
  if (out.back() != text.size()) out.push_back(static_cast<int>(text.size()));
  return out;
}

enum class CharKind { Word, Space, Other };

// Judges a grapheme by its first code unit; a high surrogate is decoded with the next unit so
// letters outside the basic plane count as word characters.
CharKind kindOf(const QString& text, int at) {
  const QChar c = text.at(at);
  if (c.isSpace()) return CharKind::Space;
  if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_')) return CharKind::Word;
  if (c.isHighSurrogate() && at + 1 < text.size()) {
    const char32_t code = QChar::surrogateToUcs4(c, text.at(at + 1));
    if (QChar::isLetterOrNumber(code)) return CharKind::Word;
  }
  return CharKind::Other;
}

// Each axis contributes only how far the point lies beyond the rectangle's span, so the distance
// is zero inside.
double distanceTo(const QRectF& r, const QPointF& p) {
  const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
  const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
  return std::hypot(dx, dy);
}

}  // namespace

// boundaries_ is filled in the order of ordered_, so one line index addresses both.
PictureText::PictureText(const std::vector<model::TextLine>& lines)
    : ordered_(TextReadingOrder::order(lines)) {
  boundaries_.reserve(ordered_.size());
  for (const model::TextLine& line : ordered_) boundaries_.push_back(graphemeBoundaries(line.text));
}

double PictureText::xOf(std::size_t line, int offset, const QRectF& box) const {
  const std::vector<int>& b = boundaries_[line];
  const auto count = static_cast<double>(b.size() - 1);
  if (count <= 0) return box.left();
  // An offset inside a grapheme rounds up to the next boundary; with boundaries {0, 1, 2, 3, 4}
  // over a box 100 wide, offset 2 maps to left + 50.
  const auto index = std::lower_bound(b.begin(), b.end(), offset) - b.begin();
  return box.left() + box.width() * static_cast<double>(index) / count;
}

std::optional<TextPosition> PictureText::positionAt(const QPointF& point, const QRectF& fitted,
                                                    bool nearest) const {
  if (fitted.isEmpty() || ordered_.empty()) return std::nullopt;
  std::optional<std::size_t> line = lineAt(point, fitted);
  // A point outside every line still selects the closest box; ties keep the earlier line.
  if (!line && nearest) {
    double best = 0;
    for (std::size_t i = 0; i < ordered_.size(); ++i) {
      const double d = distanceTo(boxInFrame(ordered_[i].box, fitted), point);
      if (!line || d < best) {
        line = i;
        best = d;
      }
    }
  }
  if (!line) return std::nullopt;
  const QRectF box = boxInFrame(ordered_[*line].box, fitted);
  const std::vector<int>& b = boundaries_[*line];
  const auto count = static_cast<double>(b.size() - 1);
  // With 4 graphemes, a point 60% across gives 2.4, which rounds to boundary index 2; a zero-width
  // box or non-finite value falls back to the start.
  double fraction = box.width() > 0 ? (point.x() - box.left()) / box.width() : 0;
  if (!std::isfinite(fraction)) fraction = 0;
  fraction = std::clamp(fraction, 0.0, 1.0);
  const auto index = static_cast<std::size_t>(std::lround(fraction * count));
  return TextPosition{*line, b[std::min(index, b.size() - 1)]};
}

TextRange PictureText::range(TextPosition anchor, TextPosition focus) {
  return anchor < focus ? TextRange{anchor, focus} : TextRange{focus, anchor};
}

TextRange PictureText::lineRange(std::size_t line) const {
  if (line >= ordered_.size()) return {};
  return {TextPosition{line, 0}, TextPosition{line, static_cast<int>(ordered_[line].text.size())}};
}

TextRange PictureText::wordAt(TextPosition position) const {
  if (position.line >= ordered_.size()) return {};
  const QString& text = ordered_[position.line].text;
  const std::vector<int>& b = boundaries_[position.line];
  if (b.size() < 2) return {position, position};
  // The grapheme that starts at the position, or the last one at the line's end.
  auto it = std::upper_bound(b.begin(), b.end(), position.offset);
  // For "ab cd" (boundaries 0 to 5), offset 1 selects grapheme 1, and offset 5 is clamped to the
  // last grapheme.
  std::size_t g = it == b.begin() ? 0 : static_cast<std::size_t>(it - b.begin()) - 1;
  g = std::min(g, b.size() - 2);
  const CharKind kind = kindOf(text, b[g]);
  // Grows over neighbouring graphemes of the same kind: offset 1 in "ab cd" gives 0 to 2, offset 2
  // gives the space, 2 to 3.
  std::size_t first = g, last = g;
  while (first > 0 && kindOf(text, b[first - 1]) == kind) --first;
  while (last + 2 < b.size() && kindOf(text, b[last + 1]) == kind) ++last;
  return {TextPosition{position.line, b[first]}, TextPosition{position.line, b[last + 1]}};
}

QString PictureText::text(const TextRange& range) const {
  if (range.isEmpty() || range.start.line >= ordered_.size()) return {};
  QStringList parts;
  // Offsets are clamped per line; an end line past the last line is cut there, and that line then
  // contributes its whole text.
  const std::size_t lastLine = std::min(range.end.line, ordered_.size() - 1);
  for (std::size_t i = range.start.line; i <= lastLine; ++i) {
    const QString& text = ordered_[i].text;
    const int from =
        i == range.start.line ? std::clamp(range.start.offset, 0, int(text.size())) : 0;
    const int to = i == range.end.line ? std::clamp(range.end.offset, 0, int(text.size()))
                                       : static_cast<int>(text.size());
    parts << text.mid(from, std::max(0, to - from));
  }
  return parts.join(QLatin1Char('\n'));
}

std::vector<QRectF> PictureText::highlight(const TextRange& range, const QRectF& fitted) const {
  std::vector<QRectF> out;
  if (range.isEmpty() || fitted.isEmpty() || range.start.line >= ordered_.size()) return out;
  const std::size_t lastLine = std::min(range.end.line, ordered_.size() - 1);
  for (std::size_t i = range.start.line; i <= lastLine; ++i) {
    const QRectF box = boxInFrame(ordered_[i].box, fitted);
    const int length = static_cast<int>(ordered_[i].text.size());
    const double left = xOf(i, i == range.start.line ? range.start.offset : 0, box);
    const double right = xOf(i, i == range.end.line ? range.end.offset : length, box);
    // Empty spans on a line produce no rectangle.
    if (right > left) out.emplace_back(left, box.top(), right - left, box.height());
  }
  return out;
}

// Overlapping boxes resolve to the smallest area; ties keep the earlier line.
std::optional<std::size_t> PictureText::lineAt(const QPointF& point, const QRectF& fitted) const {
  if (fitted.isEmpty()) return std::nullopt;
  std::optional<std::size_t> best;
  double bestArea = 0;
  for (std::size_t i = 0; i < ordered_.size(); ++i) {
    const QRectF r = boxInFrame(ordered_[i].box, fitted);
    if (!r.contains(point)) continue;
    const double area = r.width() * r.height();
    if (!best || area < bestArea) {  // the innermost of overlapping boxes
      best = i;
      bestArea = area;
    }
  }
  return best;
}

// Whole lines between two indices in either order, both clamped to the last line.
QString PictureText::text(std::size_t anchor, std::size_t focus) const {
  if (ordered_.empty()) return {};
  const std::size_t first = std::min({anchor, focus, ordered_.size() - 1});
  const std::size_t last = std::min(std::max(anchor, focus), ordered_.size() - 1);
  QStringList texts;
  for (std::size_t i = first; i <= last; ++i) texts << ordered_[i].text;
  return texts.join(QLatin1Char('\n'));
}

}  // namespace tovi::ui
