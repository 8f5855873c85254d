/*
 * Puts recognized text lines, each a string with a box, into reading order and groups them into
 * blocks. TextRows::readable drops tiny lines and merges side-by-side fragments into rows;
 * TextColumns::columnsOf groups rows into columns by horizontal overlap after setting aside wide
 * bridging lines, then attaches short values to labels on their left. TextReadingOrder flattens
 * the columns, or splits each into runs at large vertical gaps and turns runs into text, item-list
 * or entry-list blocks. Thresholds are multiples of line height.
 */
#include "tovi/ui/moment/reading_order.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tovi::ui {
namespace {

// Floor for zero heights, and the least overlap ratio that counts when reattaching bridge lines.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

double minX(const TextLine& l) { return l.box.x(); }
double maxX(const TextLine& l) { return l.box.x() + l.box.width(); }
double minY(const TextLine& l) { return l.box.y(); }
double maxY(const TextLine& l) { return l.box.y() + l.box.height(); }
double midY(const TextLine& l) { return l.box.y() + l.box.height() / 2; }
double height(const TextLine& l) { return l.box.height(); }
double width(const TextLine& l) { return l.box.width(); }
// The height used as a unit of distance; never zero.
double unit(const TextLine& l) { return l.box.height() > kEpsilon ? l.box.height() : kEpsilon; }

QRectF unite(const QRectF& a, const QRectF& b) {
  // QRectF::united ignores empty rectangles; a row's box must cover every fragment.
  const double left = std::min(a.x(), b.x());
  const double top = std::min(a.y(), b.y());
  const double right = std::max(a.x() + a.width(), b.x() + b.width());
  const double bottom = std::max(a.y() + a.height(), b.y() + b.height());
  return QRectF(left, top, right - left, bottom - top);
}

// A letter outside the basic plane is read from its surrogate pair; an out-of-range index is not a
// letter.
bool isLetterAt(const QString& text, qsizetype at) {
  if (at < 0 || at >= text.size()) return false;
  const QChar c = text.at(at);
  if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
    return QChar::isLetter(QChar::surrogateToUcs4(c, text.at(at + 1)));
  return c.isLetter();
}

bool startsWithLetter(const QString& text) { return isLetterAt(text, 0); }

bool endsWithLetter(const QString& text) {
  if (text.isEmpty()) return false;
  // The last user-perceived character, judged by its base code point.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(text.size());
  // Stepping back from the end lands on the last grapheme's start, so a letter followed by a
  // combining mark still ends in a letter.
  const qsizetype start = finder.toPreviousBoundary();
  return isLetterAt(text, start < 0 ? 0 : start);
}

QString joined(const std::vector<TextLine>& lines, const QString& separator) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const TextLine& l : lines) texts << l.text;
  return texts.join(separator);
}

// ---- Columns ---------------------------------------------------------------------------------

struct Column {
  // Span covering every piece placed by groupOnce; bridge lines reattached in group do not widen
  // it.
  double leftEdge = 0;
  double rightEdge = 0;
  std::vector<TextPiece> pieces;
};

double overlapRatio(const TextLine& l, const Column& c) {
  const double overlap = std::min(c.rightEdge, maxX(l)) - std::max(c.leftEdge, minX(l));
  if (!(overlap > 0)) return 0;
  const double narrower = std::min(c.rightEdge - c.leftEdge, width(l));
  if (!(narrower > 0)) return 0;
  return overlap / narrower;
}

// A zero ratio never matches even with a zero minimum; ties keep the earlier column.
std::optional<std::size_t> columnIndex(const TextLine& l, const std::vector<Column>& columns,
                                       double minimumOverlap) {
  std::optional<std::size_t> best;
  double bestRatio = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const double ratio = overlapRatio(l, columns[i]);
    if (!(ratio >= minimumOverlap) || !(ratio > 0)) continue;
    if (!best || ratio > bestRatio) {
      best = i;
      bestRatio = ratio;
    }
  }
  return best;
}

// Lines are visited left to right, then top to bottom, so each column is seeded by its leftmost
// line and widened by lines overlapping it by half or more.
std::vector<Column> groupOnce(std::vector<TextLine> lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const TextLine& a, const TextLine& b) {
    if (minX(a) != minX(b)) return minX(a) < minX(b);
    if (minY(a) != minY(b)) return minY(a) < minY(b);
    return a.text < b.text;
  });
  std::vector<Column> columns;
  for (TextLine& l : lines) {
    if (const auto at = columnIndex(l, columns, 0.5)) {
      Column& c = columns[*at];
      c.leftEdge = std::min(c.leftEdge, minX(l));
      c.rightEdge = std::max(c.rightEdge, maxX(l));
      c.pieces.push_back(TextPiece{std::move(l), {}});
    } else {
      const double left = minX(l), right = maxX(l);
      columns.push_back(Column{left, right, {TextPiece{std::move(l), {}}}});
    }
  }
  return columns;
}

std::vector<TextLine> bridges(const Column& column) {
  std::vector<TextLine> lines;
  lines.reserve(column.pieces.size());
  for (const TextPiece& p : column.pieces) lines.push_back(p.line);
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TextLine& a, const TextLine& b) { return width(a) > width(b); });
  const auto n = static_cast<std::ptrdiff_t>(lines.size());
  // k runs up to about a quarter of the lines while leaving at least four: 8 lines try k of 1 and
  // 2, 12 lines up to 3, 4 or fewer none.
  const std::ptrdiff_t limit = std::min(n - 4, std::max<std::ptrdiff_t>(n, 4) / 4);
  for (std::ptrdiff_t k = 1; k <= limit; ++k) {
    const auto split = groupOnce(std::vector<TextLine>(lines.begin() + k, lines.end()));
    const auto tall = std::count_if(split.begin(), split.end(),
                                    [](const Column& c) { return c.pieces.size() > 1; });
    // The k widest lines count as bridges when removing them lets the rest split into at least two
    // columns of more than one line each.
    if (tall > 1) return std::vector<TextLine>(lines.begin(), lines.begin() + k);
  }
  return {};
}

bool contains(const std::vector<TextLine>& set, const TextLine& l) {
  return std::find(set.begin(), set.end(), l) != set.end();
}

// Up to eight passes peel off bridge lines and regroup what remains, so layered bridges are found
// one layer at a time.
std::vector<Column> group(const std::vector<TextLine>& rows) {
  std::vector<TextLine> remaining = rows;
  std::vector<TextLine> removed;
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<TextLine> found;
    for (const Column& c : groupOnce(remaining))
      for (TextLine& b : bridges(c))
        if (!contains(found, b)) found.push_back(std::move(b));
    if (found.empty()) break;
    std::vector<TextLine> rest;
    for (TextLine& l : remaining) (contains(found, l) ? removed : rest).push_back(std::move(l));
    remaining = std::move(rest);
  }
  std::vector<Column> columns = groupOnce(std::move(remaining));
  // Bridge lines join the column they overlap most, any positive overlap being enough, or start a
  // column of their own.
  for (TextLine& l : removed) {
    if (const auto at = columnIndex(l, columns, kEpsilon)) {
      columns[*at].pieces.push_back(TextPiece{std::move(l), {}});
    } else {
      const double left = minX(l), right = maxX(l);
      columns.push_back(Column{left, right, {TextPiece{std::move(l), {}}}});
    }
  }
  return columns;
}

// The label piece on a value's row, if any.
std::optional<std::size_t> labelRow(const TextLine& value, const std::vector<TextPiece>& labels) {
  const double h = unit(value);
  std::optional<std::size_t> best;
  double bestDistance = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const TextLine& label = labels[i].line;
    const double distance = std::abs(midY(label) - midY(value));
    // A label must share the value's row, midpoints closer than half the smaller height, and end
    // left of the value by at most eight value heights; the closest midpoint wins.
    if (!(distance < 0.5 * std::min(height(label), h))) continue;
    const double gap = minX(value) - maxX(label);
    if (!(gap >= 0 && gap <= 8 * h)) continue;
    if (!best || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

bool isValuePiece(const TextPiece& p) {
  return p.values.empty() && graphemeCount(p.line.text) <= 16 && wordCount(p.line.text) < 4;
}

// For each column of only short pieces, finds the column to its left whose pieces label the most
// of them.
void attachValues(std::vector<Column>& columns) {
  for (std::size_t v = 0; v < columns.size(); ++v) {
    const std::size_t n = columns[v].pieces.size();
    if (n < 2) continue;
    if (!std::all_of(columns[v].pieces.begin(), columns[v].pieces.end(), isValuePiece)) continue;

    std::optional<std::size_t> best;
    std::vector<std::pair<std::size_t, std::size_t>> bestMatches;  // value index -> label index
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c == v || !(columns[c].leftEdge < columns[v].leftEdge)) continue;
      std::vector<std::pair<std::size_t, std::size_t>> matches;
      for (std::size_t b = 0; b < n; ++b)
        if (const auto r = labelRow(columns[v].pieces[b].line, columns[c].pieces))
          matches.emplace_back(b, *r);
      if (!matches.empty() && (!best || matches.size() > bestMatches.size())) {
        best = c;
        bestMatches = std::move(matches);
      }
    }
    // At least three quarters must match: 3 of 4 pieces qualifies, 2 of 4 does not.
    if (!best || static_cast<double>(bestMatches.size()) < 0.75 * static_cast<double>(n)) continue;

    std::vector<bool> matched(n, false);
    auto& labels = columns[*best].pieces;
    for (const auto& [b, r] : bestMatches) {
      labels[r].values.push_back(columns[v].pieces[b].line);
      matched[b] = true;
    }
    // Sorting after attaching keeps a label's values left to right even when gathered from several
    // value columns.
    for (const auto& [b, r] : bestMatches) {
      (void)b;
      std::stable_sort(labels[r].values.begin(), labels[r].values.end(),
                       [](const TextLine& x, const TextLine& y) { return minX(x) < minX(y); });
    }
    // Unmatched pieces stay; a column left empty is removed later in columnsOf.
    std::vector<TextPiece> left;
    for (std::size_t b = 0; b < n; ++b)
      if (!matched[b]) left.push_back(std::move(columns[v].pieces[b]));
    columns[v].pieces = std::move(left);
  }
}

// ---- Blocks ----------------------------------------------------------------------------------

enum class Relation { SameRow, Wrapped, NextLine, NewBlock };

// relation describes how the piece sits against the previous one in its run; a run's first piece
// has none.
struct Linked {
  TextPiece piece;
  std::optional<Relation> relation;
};

using Run = std::vector<Linked>;

ReadingBlock blockFrom(Run::const_iterator first, Run::const_iterator last) {
  const auto count = std::distance(first, last);
  if (count >= 3) {
    const double h = unit(first->piece.line);
    bool items = true;
    // Three or more pieces form an item list only if each later one is NextLine, none carries
    // values, each has at most 28 graphemes and 3 words, and each height is within 0.8 to 1.25 of
    // the first's.
    for (auto it = first; it != last && items; ++it) {
      const TextPiece& p = it->piece;
      if (it != first && it->relation != Relation::NextLine)
        items = false;
      else if (!p.values.empty() || graphemeCount(p.line.text) > 28 || wordCount(p.line.text) > 3)
        items = false;
      else if (!(height(p.line) >= 0.8 * h && height(p.line) <= 1.25 * h))
        items = false;
    }
    if (items) {
      QStringList texts;
      for (auto it = first; it != last; ++it) texts << it->piece.line.text;
      return ReadingBlock::itemList(texts);
    }
  }

  struct Line {
    QString text;
    double height;
    bool marked;
  };
  std::vector<Line> lines;
  for (auto it = first; it != last; ++it) {
    const TextPiece& p = it->piece;
    QString t = p.line.text;
    for (const TextLine& value : p.values) t += QStringLiteral("  ") + value.text;
    // Same-row pieces join with two spaces and mark the line; wrapped pieces join with a space, or
    // directly after a trailing hyphen.
    const Relation relation = it->relation.value_or(Relation::NextLine);
    if (it == first || lines.empty() || relation == Relation::NextLine ||
        relation == Relation::NewBlock) {
      lines.push_back(Line{t, height(p.line), !p.values.empty()});
    } else if (relation == Relation::SameRow) {
      lines.back().text += QStringLiteral("  ") + t;
      lines.back().marked = true;
    } else if (lines.back().text.endsWith(QLatin1Char('-'))) {
      lines.back().text += t;
    } else {
      lines.back().text += QLatin1Char(' ') + t;
    }
  }
  double tallest = 0;
  for (const Line& l : lines) tallest = std::max(tallest, l.height);
  std::vector<ReadingLine> out;
  out.reserve(lines.size());
  for (Line& l : lines)
    out.push_back(ReadingLine{std::move(l.text), l.marked || l.height < 0.8 * tallest});
  return ReadingBlock::text(std::move(out));
}

// Splits at the first piece with values: the prefix becomes one block, consecutive labelled pieces
// an entry list, and the rest recurses.
void readingBlocks(Run::const_iterator first, Run::const_iterator last,
                   std::vector<ReadingBlock>& out) {
  if (first == last) return;
  const auto f = std::find_if(first, last, [](const Linked& l) { return !l.piece.values.empty(); });
  if (f == last) {
    out.push_back(blockFrom(first, last));
    return;
  }
  std::vector<ReadingEntry> entries;
  auto i = f;
  while (i != last && !i->piece.values.empty()) {
    ReadingEntry entry{i->piece.line.text, joined(i->piece.values, QStringLiteral("  ")), {}};
    auto j = i + 1;
    // Up to two value-less lines become details when each sits less than half a line height below
    // the previous and starts within one height of its left edge.
    while (entry.details.size() < 2 && j != last && j->piece.values.empty()) {
      const TextLine& above = (j - 1)->piece.line;
      const TextLine& below = j->piece.line;
      if (!(minY(below) - maxY(above) < 0.5 * unit(above))) break;
      if (!(std::abs(minX(below) - minX(above)) < unit(above))) break;
      entry.details << below.text;
      ++j;
    }
    entries.push_back(std::move(entry));
    i = j;
  }
  // Fewer than two entries keep the whole run as one block.
  if (entries.size() < 2) {
    out.push_back(blockFrom(first, last));
    return;
  }
  if (f != first) out.push_back(blockFrom(first, f));
  out.push_back(ReadingBlock::entryList(std::move(entries)));
  readingBlocks(i, last, out);
}

}  // namespace

ReadingBlock ReadingBlock::text(std::vector<ReadingLine> lines) {
  ReadingBlock b;
  b.kind = Kind::Text;
  b.lines = std::move(lines);
  return b;
}

ReadingBlock ReadingBlock::itemList(QStringList items) {
  ReadingBlock b;
  b.kind = Kind::Items;
  b.items = std::move(items);
  return b;
}

ReadingBlock ReadingBlock::entryList(std::vector<ReadingEntry> entries) {
  ReadingBlock b;
  b.kind = Kind::Entries;
  b.entries = std::move(entries);
  return b;
}

int graphemeCount(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// Counts runs of non-space characters, so "a  b" gives 2 and all-space text 0.
int wordCount(const QString& text) {
  int count = 0;
  bool inWord = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool space = text.at(i).isSpace();
    if (!space && !inWord) ++count;
    inWord = !space;
  }
  return count;
}

TextLine TextRows::join(const TextLine& row, const TextLine& fragment) {
  const double m = std::min(height(fragment), height(row));
  const double gap = minX(fragment) - maxX(row);
  const bool letterSeam = endsWithLetter(row.text) && startsWithLetter(fragment.text);
  // Glued without a space only when the gap is under 5% of the smaller height and the seam is not
  // letter-to-letter, unless one side is a single grapheme.
  const bool glue = gap < 0.05 * m && (graphemeCount(row.text) == 1 ||
                                       graphemeCount(fragment.text) == 1 || !letterSeam);
  QString text = row.text;
  if (!glue) text += QLatin1Char(' ');
  text += fragment.text;
  return TextLine{std::move(text), unite(row.box, fragment.box)};
}

std::vector<TextLine> TextRows::readable(const std::vector<TextLine>& lines) {
  std::vector<TextLine> kept;
  kept.reserve(lines.size());
  for (const TextLine& l : lines)
    if (height(l) >= 0.003) kept.push_back(l);  // a height that is not a number fails too
  std::stable_sort(kept.begin(), kept.end(),
                   [](const TextLine& a, const TextLine& b) { return minX(a) < minX(b); });

  std::vector<TextLine> rows;
  for (const TextLine& l : kept) {
    bool taken = false;
    for (std::size_t i = rows.size(); i-- > 0;) {
      const TextLine& r = rows[i];
      const double m = std::min(height(l), height(r));
      if (!(m > 0)) continue;
      // A line joins the most recent matching row: midpoints within 0.3 of the smaller height,
      // heights within 0.8 to 1.25, gap from the row's right edge between -0.5 and 0.6 heights;
      // with heights 0.02, a gap of 0.01 joins.
      if (!(std::abs(midY(l) - midY(r)) < 0.3 * m)) continue;
      const double ratio = height(l) / height(r);
      if (!(ratio >= 0.8 && ratio <= 1.25)) continue;
      const double gap = minX(l) - maxX(r);
      if (!(gap > -0.5 * m && gap < 0.6 * m)) continue;
      rows[i] = join(r, l);
      taken = true;
      break;
    }
    if (!taken) rows.push_back(l);
  }
  return rows;
}

std::vector<std::vector<TextPiece>> TextColumns::columnsOf(const std::vector<TextLine>& rows) {
  std::vector<Column> columns = group(rows);
  attachValues(columns);
  std::erase_if(columns, [](const Column& c) { return c.pieces.empty(); });
  // Columns run left to right, and pieces inside each top to bottom, then left to right.
  std::stable_sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) {
    if (a.leftEdge != b.leftEdge) return a.leftEdge < b.leftEdge;
    return a.rightEdge < b.rightEdge;
  });
  std::vector<std::vector<TextPiece>> out;
  out.reserve(columns.size());
  for (Column& c : columns) {
    std::stable_sort(c.pieces.begin(), c.pieces.end(), [](const TextPiece& a, const TextPiece& b) {
      if (minY(a.line) != minY(b.line)) return minY(a.line) < minY(b.line);
      if (minX(a.line) != minX(b.line)) return minX(a.line) < minX(b.line);
      if (maxX(a.line) != maxX(b.line)) return maxX(a.line) < maxX(b.line);
      return a.line.text < b.line.text;
    });
    out.push_back(std::move(c.pieces));
  }
  return out;
}

std::vector<TextLine> TextReadingOrder::order(const std::vector<TextLine>& lines) {
  std::vector<TextLine> out;
  for (const auto& column : TextColumns::columnsOf(TextRows::readable(lines))) {
    for (const TextPiece& p : column) {
      out.push_back(p.line);
      // Each label is followed directly by its attached values.
      out.insert(out.end(), p.values.begin(), p.values.end());
    }
  }
  return out;
}

QString TextReadingOrder::copiedText(const std::vector<TextLine>& lines) {
  return joined(order(lines), QStringLiteral("\n"));
}

std::vector<ReadingBlock> TextReadingOrder::blocks(const std::vector<TextLine>& lines) {
  std::vector<ReadingBlock> out;
  for (const auto& column : TextColumns::columnsOf(TextRows::readable(lines))) {
    double widest = 0;
    for (const TextPiece& p : column) widest = std::max(widest, width(p.line));
    // Only a line at least 60% as wide as the column's widest can wrap into the next.
    const double wrapWidth = 0.6 * widest;

    Run run;
    for (const TextPiece& p : column) {
      if (run.empty()) {
        run.push_back(Linked{p, std::nullopt});
        continue;
      }
      const TextLine& q = run.back().piece.line;
      const double h = unit(q);
      Relation relation = Relation::NextLine;
      const double gap = minY(p.line) - maxY(q);
      // h is the previous piece's height: midpoints within half of h mean the same row, and a gap
      // over 1.6 h starts a new block, so with h 0.02 a gap of 0.04 flushes the run.
      if (std::abs(midY(p.line) - midY(q)) < 0.5 * h) {
        relation = Relation::SameRow;
      } else if (gap > 1.6 * h) {
        relation = Relation::NewBlock;
      } else {
        const double ratio = height(p.line) / h;
        if (width(q) >= wrapWidth && ratio >= 0.8 && ratio <= 1.25 &&
            std::abs(minX(p.line) - minX(q)) < h && gap < 0.6 * h)
          relation = Relation::Wrapped;
      }
      if (relation == Relation::NewBlock) {
        readingBlocks(run.cbegin(), run.cend(), out);
        run.clear();
        run.push_back(Linked{p, std::nullopt});
      } else {
        run.push_back(Linked{p, relation});
      }
    }
    readingBlocks(run.cbegin(), run.cend(), out);
  }
  return out;
}

}  // namespace tovi::ui
