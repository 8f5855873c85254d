/*
 * Combines lines read by OCR with lines taken from accessibility data, and the accessibility lines
 * win. merge keeps every accessibility line. It then adds each OCR line unless hides finds it
 * covered, either because its centre lies inside an exact accessibility box widened by
 * TextMerge::tolerance, or because its folded key is contained in the key of an accessibility line
 * whose box is only estimated. foldedKey drops diacritics, folds case and keeps only grapheme
 * clusters that begin with a letter or number, so spacing and punctuation do not stop a match.
 * merge also counts the OCR lines it drops.
 */
#include "tovi/text/text_merge.h"

#include <unicode/uchar.h>

#include <QtCore/QList>
#include <QtCore/QTextBoundaryFinder>
#include <optional>

#include "rect_ops.h"

namespace tovi::text {

namespace {

// Uses ICU: a code point counts when it has the alphabetic property or any numeric type.
bool isLetterOrNumber(char32_t c) {
  return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool hides(const RecognizedLine& line, const std::vector<QRectF>& exactBoxes,
           const std::vector<QString>& estimatedKeys) {
  const QPointF centre = line.box.center();
  for (const QRectF& box : exactBoxes) {
    if (rects::containsPoint(rects::enlarged(box, TextMerge::tolerance, TextMerge::tolerance),
                             centre))
      return true;
  }
  if (estimatedKeys.empty()) return false;
  const QString key = TextMerge::foldedKey(line.text);
  // Keys shorter than minimumEstimatedKeyLength clusters never hide a line, since a very short key
  // would be found inside many texts.
  if (TextMerge::keyLength(key) < TextMerge::minimumEstimatedKeyLength) return false;
  for (const QString& estimated : estimatedKeys) {
    // This is substring containment on folded keys: an OCR "Save" gives "save", which lies inside
    // "saveallchanges", the key of "Save all changes".
    if (estimated.contains(key)) return true;
  }
  return false;
}

}  // namespace

// Example: "Été, 3!" decomposes to E, a combining accent, t, e and so on. The marks are dropped,
// case is folded to "ete, 3!", and the letter-or-number clusters give "ete3".
QString TextMerge::foldedKey(const QString& text) {
  // Diacritics go with the combining marks of the canonical decomposition, case with folding.
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString bare;
  bare.reserve(decomposed.size());
  for (const char32_t c : decomposed.toUcs4()) {
    const auto category = QChar::category(c);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing) {
      continue;
    }
    bare.append(QString::fromUcs4(&c, 1));
  }
  const QString folded = bare.toCaseFolded();

  QString key;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, folded);
  qsizetype start = 0;
  for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
    const QStringView cluster = QStringView(folded).mid(start, end - start);
    if (!cluster.isEmpty()) {
      // A cluster is kept or dropped as a whole, judged only by its first code point.
      const char32_t first = cluster.toUcs4().value(0);
      if (isLetterOrNumber(first)) key.append(cluster);
    }
    start = end;
  }
  return key;
}

int TextMerge::keyLength(const QString& key) {
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, key);
  int count = 0;
  while (graphemes.toNextBoundary() != -1) ++count;
  // The first boundary found is the end of the first cluster; an empty text has none but its end.
  return key.isEmpty() ? 0 : count;
}

MergedText TextMerge::merge(const std::vector<RecognizedLine>& ocr,
                            const std::vector<RecognizedLine>& accessibility) {
  std::vector<QRectF> exactBoxes;
  std::vector<QString> estimatedKeys;
  for (const RecognizedLine& line : accessibility) {
    if (line.boxIsExact) {
      // Exact boxes without area are dropped, and their text is not used as a key either.
      if (line.box.width() > 0 && line.box.height() > 0) exactBoxes.push_back(line.box);
    } else if (QString key = foldedKey(line.text); !key.isEmpty()) {
      estimatedKeys.push_back(std::move(key));
    }
  }
  MergedText out;
  // Accessibility lines come first in their own order, followed by the OCR lines that survive.
  out.lines = accessibility;
  out.lines.reserve(accessibility.size() + ocr.size());
  for (const RecognizedLine& line : ocr) {
    if (hides(line, exactBoxes, estimatedKeys)) {
      ++out.replaced;
    } else {
      out.lines.push_back(line);
    }
  }
  return out;
}

}  // namespace tovi::text
