#pragma once
// Searched words marked in text. Matching folds case and accents the way a search does ("cafe"
// finds "Café", "strasse" finds "Straße", canonically equivalent forms match), on a folded copy
// of the text that keeps, for each of its units, the range of the original text it came from, so
// marks land on the original characters.
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <vector>

namespace tovi::ui {

// Text folded for matching: case folded in full (ß becomes ss), decomposed and stripped of its
// nonspacing marks. Unit i of `text` came from the original's [starts[i], ends[i]).
struct FoldedText {
  QString text;
  std::vector<qsizetype> starts;
  std::vector<qsizetype> ends;
};
FoldedText foldForMatching(const QString& text);

// One stretch of the original text, marked or not. Runs cover the text in order, without gaps.
struct TermRun {
  qsizetype start = 0;
  qsizetype end = 0;
  bool marked = false;
  friend bool operator==(const TermRun&, const TermRun&) = default;
};

// The terms as marks want them: trimmed, double quotes removed, empty ones dropped.
QStringList markTerms(const QStringList& terms);

// Marks every occurrence of the terms: from a cursor, the earliest occurrence of any term wins
// (the longer on the same start, the earlier term on a full tie); marks never overlap and the
// search resumes after each; marks separated only by whitespace join into one run.
std::vector<TermRun> termRuns(const QString& text, const QStringList& terms);

struct TermMarkStyle {
  QColor base;    // unmarked text
  QColor marked;  // marked letters
  QColor wash;    // behind marked letters
  int markedWeight = 500;
  double pixelSize = 0;  // 0 keeps the size of the Text item that shows it
};

// Rich text for a Text item with textFormat Text.RichText: each run escaped, marked runs in
// spans of the marked colour, wash and weight; white space and line breaks kept as they are.
QString markedRichText(const QString& text, const QStringList& terms, const TermMarkStyle& style);

// A translucent mark over a matched line of a picture: `box` in picture coordinates normalised
// to 0...1 (origin top left), the picture shown in the frame `picture` (points).
struct MatchMarkGeometry {
  double outsetFraction = 0.2;
  double cornerFraction = 0.3;
  double minimumOutsetPoints = 1;
  double maximumCornerPoints = 4;
};
struct MatchMark {
  QRectF rect;
  double cornerRadius = 0;
  friend bool operator==(const MatchMark&, const MatchMark&) = default;
};
MatchMark matchMark(const QRectF& box, const QRectF& picture,
                    const MatchMarkGeometry& geometry = {});

}  // namespace tovi::ui
