/*
 * Finds where search terms occur in a text, ignoring case and diacritics, and renders the text as
 * HTML with those stretches styled. termRanges splits the text into grapheme clusters and folds
 * each one separately. For every folded unit it records the cluster that unit came from, so a
 * match in the folded string maps back to whole clusters of the original. The ranges are then
 * sorted and merged, and markedHtml walks them in order: it escapes the text between and inside
 * them and wraps each one in a span coloured from MarkStyle.
 */
#include "tovi/ui/moment/term_marks.h"

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace tovi::ui {
namespace {

// Case and diacritics folded, without a locale.
QString folded(const QString& text) {
  // NFKD splits a letter such as "é" into "e" plus a combining mark, which the loop then drops, so
  // "Café" and "CAFE" both end as "cafe".
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString out;
  out.reserve(decomposed.size());
  for (const QChar c : decomposed)
    if (!c.isMark()) out.append(c);
  return out.toCaseFolded();
}

QString colour(const QColor& c) {
  // Alpha is written as a fraction with three decimals, so an alphaF of 0.5 gives "0.500".
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alphaF(), 0, 'f', 3);
}

}  // namespace

std::vector<std::pair<int, int>> termRanges(const QString& text, const QStringList& terms) {
  std::vector<std::pair<int, int>> out;
  QStringList wanted;
  for (const QString& t : terms)
    if (const QString f = folded(t); !f.isEmpty()) wanted << f;
  if (wanted.isEmpty() || text.isEmpty()) return out;

  // The folded text, and for each of its units the character of `text` it came from.
  QString fold;
  std::vector<std::pair<int, int>> origin;  // [start, end) of the source character
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int start = 0;
  while (start < text.size()) {
    int end = static_cast<int>(finder.toNextBoundary());
    // A boundary that does not advance, including the -1 returned past the end, takes the rest of
    // the text as one piece, so the loop always ends.
    if (end <= start) end = static_cast<int>(text.size());
    const QString part = folded(text.mid(start, end - start));
    fold += part;
    // One entry per folded unit keeps origin as long as fold; a cluster that folds to two units
    // repeats its range, and one that folds to nothing adds none.
    origin.insert(origin.end(), static_cast<std::size_t>(part.size()), {start, end});
    start = end;
  }

  for (const QString& term : wanted) {
    // Searching again one unit past each hit finds overlapping occurrences too, such as "aa" at 0
    // and at 1 in "aaa".
    for (qsizetype at = fold.indexOf(term); at >= 0; at = fold.indexOf(term, at + 1)) {
      const auto first = static_cast<std::size_t>(at);
      const std::size_t last = first + static_cast<std::size_t>(term.size()) - 1;
      out.emplace_back(origin[first].first, origin[last].second);
    }
  }
  std::sort(out.begin(), out.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& r : out) {
    // Overlapping or touching ranges merge, so [0,3) and [3,5) become [0,5).
    if (!merged.empty() && r.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  return merged;
}

QString markedHtml(const QString& text, const QStringList& terms, const MarkStyle& style) {
  QString size;
  if (style.pixelSize > 0) size = QStringLiteral("font-size:%1px;").arg(style.pixelSize);
  QString html = QStringLiteral("<span style=\"white-space:pre-wrap;%1color:%2\">")
                     .arg(size, colour(style.base));
  int at = 0;
  for (const auto& [from, to] : termRanges(text, terms)) {
    // The ranges arrive sorted and disjoint, so each plain stretch starts where the previous range
    // ended.
    html += text.mid(at, from - at).toHtmlEscaped();
    html += QStringLiteral("<span style=\"color:%1;background-color:%2;font-weight:%3\">")
                .arg(colour(style.mark), colour(style.wash))
                .arg(style.markWeight);
    html += text.mid(from, to - from).toHtmlEscaped();
    html += QStringLiteral("</span>");
    at = to;
  }
  html += text.mid(at).toHtmlEscaped();
  html += QStringLiteral("</span>");
  return html;
}

}  // namespace tovi::ui
