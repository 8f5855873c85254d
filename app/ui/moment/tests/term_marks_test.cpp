// Search terms found in recorded text, and the marked text built from it.
#include "tovi/ui/moment/term_marks.h"

#include <gtest/gtest.h>

namespace tovi::ui {
namespace {

using Ranges = std::vector<std::pair<int, int>>;

TEST(TermMarks, FindsTermsWithoutCaseOrDiacritics) {
  struct Case {
    const char* name;
    QString text;
    QStringList terms;
    // Half-open [start, end) pairs in UTF-16 units of text: "CAFE" in "Le Café" gives {3, 7}.
    Ranges ranges;
  };
  const std::vector<Case> cases = {
      {"no terms", "Le Café", {}, {}},
      {"only empty terms", "Le Café", {"", ""}, {}},
      {"plain term in other case", "Le Café", {"CAFE"}, {{3, 7}}},
      {"decomposed accent stays with its letter",
       QString::fromUtf8("Cafe\xcc\x81 noir"),
       {"café"},
       {{0, 5}}},
      {"every occurrence", "tea, Tea and TEA", {"tea"}, {{0, 3}, {5, 8}, {13, 16}}},
      {"overlapping terms merge", "postgresql", {"postgres", "gresql"}, {{0, 10}}},
      {"touching terms merge", "abcd", {"ab", "cd"}, {{0, 4}}},
      {"ligature matches its letters",
       QString::fromUtf8("of\xef\xac\x81"
                         "ce"),
       {"fic"},
       {{2, 4}}},
      {"no match", "nothing here", {"absent"}, {}},
  };
  // The case name labels which entry failed.
  for (const Case& c : cases) EXPECT_EQ(termRanges(c.text, c.terms), c.ranges) << c.name;
}

TEST(TermMarks, MarkupComesFromEscapedText) {
  // The last two fields reach the markup as font-weight:500 and font-size:12px.
  MarkStyle style{QColor(244, 242, 238), QColor(248, 214, 119), QColor(248, 214, 119, 40), 500, 12};
  const QString html = markedHtml(QStringLiteral("<b>Café</b> & <script>x</script>"),
                                  {QStringLiteral("cafe")}, style);
  // Tags in the input must appear only in escaped form.
  EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
  EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
  // The escaped "<b>" is directly followed by the mark's span, and that span closes before
  // "&lt;/b&gt;", so the mark covers exactly "Café".
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;<span")));
  EXPECT_TRUE(html.contains(QStringLiteral("font-weight:500\">Café</span>&lt;/b&gt; &amp; ")));
  EXPECT_TRUE(html.contains(QStringLiteral("font-size:12px;")));
  EXPECT_TRUE(html.contains(QStringLiteral("white-space:pre-wrap")));
  // Without terms the whole text is one run in the base colour.
  EXPECT_EQ(
      markedHtml(QStringLiteral("a  b"), {}, MarkStyle{QColor(1, 2, 3), {}, {}, 500, 0}),
      QStringLiteral("<span style=\"white-space:pre-wrap;color:rgba(1,2,3,1.000)\">a  b</span>"));
}

}  // namespace
}  // namespace tovi::ui
