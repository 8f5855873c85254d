/*
 * Checks term marking: termMatches finds terms ignoring case and diacritics, including decomposed
 * accents and a ligature, and gives start and length ranges on the original text; markedRichText
 * escapes the text and wraps each match in a styled span inside a span of the text colour.
 */
#include <gtest/gtest.h>

#include "tovi/ui/search/term_marks.h"

namespace tovi::ui {
namespace {

using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;

TEST(TermMarks, MatchesIgnoreCaseAndDiacriticsAndMapBackOntoTheText) {
  struct Case {
    const char* name;
    QString text;
    QStringList terms;
    Ranges expected;
  };
  const std::vector<Case> cases{
      {"case",
       QStringLiteral("Invoice and INVOICE"),
       {QStringLiteral("invoice")},
       {{0, 7}, {12, 7}}},
      {"diacritics both ways",
       QStringLiteral("Café crème"),
       {QStringLiteral("cafe"), QStringLiteral("CRÈME")},
       {{0, 4}, {5, 5}}},
      {"decomposed text", QStringLiteral("Cafe\u0301 open"), {QStringLiteral("café")}, {{0, 5}}},
      {"overlaps joined",
       QStringLiteral("tovitovi"),
       {QStringLiteral("ovit"), QStringLiteral("tov")},
       {{0, 5}, {4, 3}}},
      {"no terms", QStringLiteral("anything"), {}, {}},
      {"empty and quote-only terms match nothing", QStringLiteral("a\"b"), {QString()}, {}},
      {"ligature folds to two letters",
       QStringLiteral("\uFB01le"),
       {QStringLiteral("file")},
       {{0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ranges got = termMatches(c.text, c.terms);
    // Adjacent matches of one run are joined; compare the covered characters.
    auto covered = [](const Ranges& r, qsizetype size) {
      std::vector<bool> on(static_cast<std::size_t>(size), false);
      for (auto [s, l] : r)
        for (qsizetype i = s; i < s + l; ++i) on[static_cast<std::size_t>(i)] = true;
      return on;
    };
    EXPECT_EQ(covered(got, c.text.size()), covered(c.expected, c.text.size()));
  }
}

TEST(TermMarks, RecordedMarkupIsEscapedAndMatchesAreWrapped) {
  const TermMarkStyle style{QStringLiteral("#CCF4F2EE"), QStringLiteral("#FFF8D677"),
                            QStringLiteral("#29F8D677"), 500};
  // The recorded tags come back as &lt; and &gt;, the ampersand as &amp; and the newline as <br>,
  // so nothing from the text becomes markup.
  const QString html = markedRichText(QStringLiteral("<b>Invoice</b> & <img src=x>\nnext"),
                                      {QStringLiteral("invoice")}, style);
  EXPECT_EQ(html,
            "<span style=\"color:#CCF4F2EE\">&lt;b&gt;<span style=\"color:#FFF8D677;"
            "background-color:#29F8D677;font-weight:500\">Invoice</span>&lt;/b&gt; &amp; "
            "&lt;img src=x&gt;<br>next</span>");
  EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
  EXPECT_FALSE(html.contains(QStringLiteral("<img")));
}

}  // namespace
}  // namespace tovi::ui
