#include "tovi/ui/search/term_marks.h"

#include <algorithm>

namespace tovi::ui {
namespace {

// The text with case and diacritics folded, and for each folded unit the index of the original
// unit it came from, so that matches found in the folded text map back onto the original.
struct Folded {
  QString text;
  std::vector<qsizetype> origin;
};

Folded fold(const QString& text) {
  Folded out;
  qsizetype i = 0;
  while (i < text.size()) {
    // One code point at a time (surrogate pairs together).
    const qsizetype width = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    const QString decomposed = text.mid(i, width).normalized(QString::NormalizationForm_KD);
    QString kept;
    for (const QChar c : decomposed)
      if (!c.isMark()) kept.append(c);
    const QString lowered = kept.toCaseFolded();
    for (const QChar c : lowered) {
      out.text.append(c);
      out.origin.push_back(i);
    }
    i += width;
  }
  out.origin.push_back(text.size());
  return out;
}

}  // namespace

std::vector<std::pair<qsizetype, qsizetype>> termMatches(const QString& text,
                                                         const QStringList& terms) {
  const Folded hay = fold(text);
  std::vector<std::pair<qsizetype, qsizetype>> ranges;  // in original units: [start, end)
  for (const QString& term : terms) {
    const QString needle = fold(term).text;
    if (needle.isEmpty()) continue;
    for (qsizetype at = hay.text.indexOf(needle); at >= 0;
         at = hay.text.indexOf(needle, at + needle.size())) {
      const qsizetype start = hay.origin[static_cast<std::size_t>(at)];
      // The end is the start of the next original unit after the last matched folded unit.
      const qsizetype lastOrigin = hay.origin[static_cast<std::size_t>(at + needle.size() - 1)];
      qsizetype end = text.size();
      for (std::size_t k = static_cast<std::size_t>(at + needle.size()); k < hay.origin.size(); ++k)
        if (hay.origin[k] != lastOrigin) {
          end = hay.origin[k];
          break;
        }
      ranges.emplace_back(start, end);
    }
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<qsizetype, qsizetype>> joined;
  for (const auto& [start, end] : ranges) {
    if (!joined.empty() && start <= joined.back().first + joined.back().second) {
      const qsizetype oldEnd = joined.back().first + joined.back().second;
      joined.back().second = std::max(oldEnd, end) - joined.back().first;
    } else {
      joined.emplace_back(start, end - start);
    }
  }
  return joined;
}

namespace {

QString escaped(const QString& text) {
  QString out = text.toHtmlEscaped();
  out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  return out;
}

}  // namespace

QString markedRichText(const QString& text, const QStringList& terms, const TermMarkStyle& style) {
  QString out = QStringLiteral("<span style=\"color:%1\">").arg(style.base);
  qsizetype at = 0;
  for (const auto& [start, length] : termMatches(text, terms)) {
    out += escaped(text.mid(at, start - at));
    out += QStringLiteral("<span style=\"color:%1;background-color:%2;font-weight:%3\">")
               .arg(style.marked, style.wash)
               .arg(style.markedWeight);
    out += escaped(text.mid(start, length));
    out += QLatin1String("</span>");
    at = start + length;
  }
  out += escaped(text.mid(at));
  out += QLatin1String("</span>");
  return out;
}

}  // namespace tovi::ui
