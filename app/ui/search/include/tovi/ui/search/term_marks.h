#pragma once
// Marks the search terms in recorded text. Recorded text comes from other programs' windows, so
// the marked form is built here from escaped text: the text can hold markup of its own and it is
// shown as written.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utility>
#include <vector>

namespace tovi::ui {

// The ranges (start, length in UTF-16 units of `text`) where a term occurs, ignoring case and
// diacritics, in text order, overlapping matches joined. Empty terms match nothing.
std::vector<std::pair<qsizetype, qsizetype>> termMatches(const QString& text,
                                                         const QStringList& terms);

struct TermMarkStyle {
  QString base;    // colour of the text, #AARRGGBB
  QString marked;  // colour of a marked word
  QString wash;    // background behind a marked word
  int markedWeight = 500;
};

// Rich text of the whole `text`, every character escaped and line breaks kept, with each match
// of a term in the marked colour, over the wash and at the marked weight.
QString markedRichText(const QString& text, const QStringList& terms, const TermMarkStyle& style);

}  // namespace tovi::ui
