/*
 * Marks search terms by folding the text and each term the same way and finding the terms in the
 * folded text with exact matching. Each found range is mapped back through the folded units'
 * source ranges, giving runs of the original text. markedRichText turns those runs into HTML
 * spans. matchMark, separately, scales a normalised box into a frame for picture highlights.
 */
#include "tovi/ui/common/term_marks.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <optional>

namespace tovi::ui {
namespace {

// The ICU decomposition instance, looked up once. It is null when ICU reports a failure, and
// folding then skips decomposition and only folds case.
const icu::Normalizer2* decomposition() {
  static const icu::Normalizer2* nfd = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return nfd;
}

bool isWhitespace(const QString& text, qsizetype from, qsizetype to) {
  for (qsizetype i = from; i < to; ++i) {
    const QChar c = text[i];
    // A surrogate pair is tested as one code point; a high surrogate whose partner lies outside
    // the range is tested as a lone unit.
    if (c.isHighSurrogate() && i + 1 < to) {
      if (!QChar::isSpace(QChar::surrogateToUcs4(c, text[i + 1]))) return false;
      ++i;
    } else if (!c.isSpace()) {
      return false;
    }
  }
  return true;
}

struct Match {
  qsizetype start = 0;
  qsizetype end = 0;
};

}  // namespace

FoldedText foldForMatching(const QString& text) {
  FoldedText out;
  out.text.reserve(text.size());
  const auto* units = reinterpret_cast<const UChar*>(text.utf16());
  const qsizetype length = text.size();
  const icu::Normalizer2* nfd = decomposition();
  for (qsizetype i = 0; i < length;) {
    const qsizetype start = i;
    UChar32 c;
    // Advances i past one code point, so [start, i) is its range in the original: two units for a
    // surrogate pair.
    U16_NEXT(units, i, length, c);
    icu::UnicodeString piece(c);
    if (nfd) {
      UErrorCode status = U_ZERO_ERROR;
      icu::UnicodeString decomposed = nfd->normalize(piece, status);
      if (U_SUCCESS(status)) piece = decomposed;
    }
    icu::UnicodeString kept;
    for (int32_t k = 0; k < piece.length();) {
      const UChar32 d = piece.char32At(k);
      // Dropping nonspacing marks after decomposition is what lets é match e.
      if (u_charType(d) != U_NON_SPACING_MARK) kept.append(d);
      k += U16_LENGTH(d);
    }
    kept.foldCase(U_FOLD_CASE_DEFAULT);
    if (kept.isEmpty()) {
      // A combining mark of its own belongs to the character before it.
      for (auto k = out.ends.size(); k > 0 && out.ends[k - 1] == start; --k) out.ends[k - 1] = i;
      continue;
    }
    for (int32_t k = 0; k < kept.length(); ++k) {
      out.text.append(QChar(kept.charAt(k)));
      // Every unit a character expands to maps to the whole character: ß at k gives two units,
      // both mapping to [k, k+1).
      out.starts.push_back(start);
      out.ends.push_back(i);
    }
  }
  return out;
}

QStringList markTerms(const QStringList& terms) {
  QStringList out;
  for (QString term : terms) {
    term.remove(QLatin1Char('"'));
    term = term.trimmed();
    if (!term.isEmpty()) out << term;
  }
  return out;
}

std::vector<TermRun> termRuns(const QString& text, const QStringList& terms) {
  std::vector<TermRun> runs;
  if (text.isEmpty()) return runs;
  const FoldedText folded = foldForMatching(text);
  std::vector<QString> foldedTerms;
  // Terms are folded the same way as the text, so matching is a plain substring search on folded
  // forms; terms that fold to nothing are dropped.
  for (const QString& term : markTerms(terms)) {
    QString f = foldForMatching(term).text;
    if (!f.isEmpty()) foldedTerms.push_back(std::move(f));
  }
  const auto append = [&runs](qsizetype start, qsizetype end, bool marked) {
    if (end > start) runs.push_back({start, end, marked});
  };
  qsizetype cursor = 0;
  bool markedOne = false;
  while (cursor < text.size()) {
    // The folded unit where the rest of the text begins.
    const auto from = std::lower_bound(folded.starts.begin(), folded.starts.end(), cursor) -
                      folded.starts.begin();
    // The strict comparisons keep the first term found on a full tie. The end comes from the last
    // matched unit's source range, so a term ending partway through a folded ß still marks the
    // whole ß.
    std::optional<Match> best;
    for (const QString& term : foldedTerms) {
      const qsizetype at = folded.text.indexOf(term, from);
      if (at < 0) continue;
      const Match match{folded.starts[static_cast<std::size_t>(at)],
                        folded.ends[static_cast<std::size_t>(at + term.size() - 1)]};
      if (!best || match.start < best->start ||
          (match.start == best->start && match.end > best->end))
        best = match;
    }
    // With no term left after the cursor, the rest becomes one unmarked run below.
    if (!best) break;
    qsizetype runStart = best->start;
    // After a first mark, a gap made only of whitespace is marked together with the next match
    // instead of becoming an unmarked run: "red apple" with red and apple gives marked [0,3) and
    // marked [3,9).
    if (!(markedOne && best->start > cursor && isWhitespace(text, cursor, best->start))) {
      append(cursor, best->start, false);
    } else {
      runStart = cursor;
    }
    append(runStart, best->end, true);
    markedOne = true;
    // Resuming at the match end keeps marks from overlapping. A match ends past its start, which
    // is at or after the cursor, so the loop always advances.
    cursor = best->end;
  }
  append(cursor, text.size(), false);
  return runs;
}

QString markedRichText(const QString& text, const QStringList& terms, const TermMarkStyle& style) {
  const auto escaped = [](const QString& part) {
    QString html = part.toHtmlEscaped();
    // \r\n is replaced first so that a Windows line break becomes one break, not two.
    html.replace(QLatin1String("\r\n"), QLatin1String("<br/>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    html.replace(QLatin1Char('\r'), QLatin1String("<br/>"));
    return html;
  };
  // The outer pre-wrap span keeps runs of spaces and tabs as they are.
  QString out = style.pixelSize > 0
                    ? QStringLiteral("<span style=\"white-space:pre-wrap;font-size:%1px\">")
                          .arg(style.pixelSize)
                    : QStringLiteral("<span style=\"white-space:pre-wrap\">");
  for (const TermRun& run : termRuns(text, terms)) {
    const QString part = escaped(text.mid(run.start, run.end - run.start));
    if (run.marked) {
      // Colours are written as #AARRGGBB, so translucent washes keep their alpha.
      out += QStringLiteral("<span style=\"color:%1;background-color:%2;font-weight:%3\">%4</span>")
                 .arg(style.marked.name(QColor::HexArgb), style.wash.name(QColor::HexArgb))
                 .arg(style.markedWeight)
                 .arg(part);
    } else {
      out += QStringLiteral("<span style=\"color:%1\">%2</span>")
                 .arg(style.base.name(QColor::HexArgb), part);
    }
  }
  out += QStringLiteral("</span>");
  return out;
}

MatchMark matchMark(const QRectF& box, const QRectF& picture, const MatchMarkGeometry& geometry) {
  QRectF rect(picture.x() + box.x() * picture.width(), picture.y() + box.y() * picture.height(),
              box.width() * picture.width(), box.height() * picture.height());
  // The outset grows with the line's height but never drops below the minimum, and the corner
  // radius is taken from the outset rectangle, capped. A 0.05 tall box in a 400 pt frame is 20 pt:
  // outset max(4, 1) = 4, height 28, radius min(8.4, 4) = 4.
  const double outset =
      std::max(rect.height() * geometry.outsetFraction, geometry.minimumOutsetPoints);
  rect.adjust(-outset, -outset, outset, outset);
  return {rect, std::min(rect.height() * geometry.cornerFraction, geometry.maximumCornerPoints)};
}

}  // namespace tovi::ui
