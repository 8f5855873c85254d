#pragma once
// Search terms marked in recorded text. Terms match without regard to case or diacritics and
// without a locale; the marked text is built from escaped text, so whatever a recorded line holds
// is shown as it stands and never read as markup.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <utility>
#include <vector>

namespace tovi::ui {

// The stretches [start, end) of `text` (UTF-16 offsets on character boundaries) that match a
// non-empty term, in order, overlapping and touching stretches merged.
std::vector<std::pair<int, int>> termRanges(const QString& text, const QStringList& terms);

// How a marked text looks: its colour and size, and the colours and weight of the matches.
struct MarkStyle {
  QColor base;
  QColor mark;
  QColor wash;
  int markWeight = 500;
  double pixelSize = 0;  // 0 keeps the surrounding size
};

// The text as rich-text markup: escaped, white space kept, each match in the mark style.
QString markedHtml(const QString& text, const QStringList& terms, const MarkStyle& style);

}  // namespace tovi::ui
