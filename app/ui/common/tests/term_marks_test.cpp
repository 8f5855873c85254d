// Marks of searched words: folding (case, accents, ß, combining marks), the choice between
// overlapping terms, joined and separate runs, quotes, the rich text built from escaped runs, and
// the geometry of marks over a picture.
#include <gtest/gtest.h>

#include "tovi/ui/common/term_marks.h"

namespace tovi::ui {
namespace {

// The runs written as text: marked parts in brackets.
QString render(const QString& text, const std::vector<TermRun>& runs) {
  QString out;
  qsizetype at = 0;
  for (const TermRun& run : runs) {
    EXPECT_EQ(run.start, at) << "runs leave a gap or overlap";
    const QString part = text.mid(run.start, run.end - run.start);
    out += run.marked ? QLatin1Char('[') + part + QLatin1Char(']') : part;
    at = run.end;
  }
  EXPECT_EQ(at, text.size()) << "runs do not cover the text";
  return out;
}

TEST(TermMarks, MarksTable) {
  const struct {
    QString text;
    QStringList terms;
    QString marked;
  } cases[] = {
      {"Timeline view", {"time", "timeline"}, "[Timeline] view"},  // same start: the longer wins
      {"Café au lait", {"cafe"}, "[Café] au lait"},
      {"CAFE\u0301 noir",
       {"café"},
       "[CAFE\u0301] noir"},  // decomposed accent stays with its letter
      {"Über alles", {"uber"}, "[Über] alles"},
      {"Straße 5", {"strasse"}, "[Straße] 5"},
      {"Straße 5", {"ss"}, "Stra[ß]e 5"},  // a match inside an expansion takes the whole letter
      {"STRASSE", {"straße"}, "[STRASSE]"},
      {"openai", {"open", "ai"}, "[open][ai]"},  // resumes after a mark; a second run right after
      {"I love new york", {"new", "york"}, "I love [new][ york]"},  // white space joins the mark
      {"a, b", {"a", "b"}, "[a], [b]"},                             // a comma does not
      {"a\n\tb", {"a", "b"}, "[a][\n\tb]"},
      {"  lead", {"lead"}, "  [lead]"},  // spaces before the first mark stay unmarked
      {"no match here", {"zebra"}, "no match here"},
      {"no terms", {}, "no terms"},
      {"only empty", {"", "  "}, "only empty"},
      {"ends with term", {"term"}, "ends with [term]"},
      {"say \"hello\" twice hello",
       {"\"hello\""},
       "say \"[hello]\" twice [hello]"},  // quotes stripped
      {"aaaa", {"aa"}, "[aa][aa]"},
      {"xyz", {"xy", "yz"}, "[xy]z"},  // an occurrence that begins inside a mark is not marked
      {"e\u0301cole", {"ecole"}, "[e\u0301cole]"},
      {"İstanbul", {"istanbul"}, "[İstanbul]"},
      {"😀 smile", {"smile"}, "😀 [smile]"},
      {"", {"x"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(render(c.text, termRuns(c.text, c.terms)), c.marked) << c.text.toStdString();
}

TEST(TermMarks, FoldedTextMapsBackToTheOriginal) {
  const FoldedText folded = foldForMatching(QStringLiteral("Aß\u00C9e\u0301"));
  EXPECT_EQ(folded.text, QStringLiteral("asseee").left(5));  // a s s e e
  const std::vector<qsizetype> starts{0, 1, 1, 2, 3}, ends{1, 2, 2, 3, 5};
  EXPECT_EQ(folded.starts, starts);
  EXPECT_EQ(folded.ends, ends);
}

TEST(TermMarks, RichTextEscapesRecordedText) {
  const TermMarkStyle style{QColor(0x11, 0x22, 0x33), QColor(0xFC, 0xD2, 0x7B),
                            QColor(0xFC, 0xD2, 0x7B, 0x20), 500};
  const QString html =
      markedRichText(QStringLiteral("<b>bold</b> & bold\nnext"), {QStringLiteral("bold")}, style);
  EXPECT_EQ(
      html,
      QStringLiteral(
          "<span style=\"white-space:pre-wrap\">"
          "<span style=\"color:#ff112233\">&lt;b&gt;</span>"
          "<span style=\"color:#fffcd27b;background-color:#20fcd27b;font-weight:500\">bold</span>"
          "<span style=\"color:#ff112233\">&lt;/b&gt; &amp; </span>"
          "<span style=\"color:#fffcd27b;background-color:#20fcd27b;font-weight:500\">bold</span>"
          "<span style=\"color:#ff112233\"><br/>next</span></span>"));
  EXPECT_FALSE(markedRichText(QStringLiteral("<script>"), {QStringLiteral("script")}, style)
                   .contains("<script>"));
  // A size of its own, for a line set smaller than the Text item around it.
  TermMarkStyle small = style;
  small.pixelSize = 12;
  EXPECT_TRUE(
      markedRichText(QStringLiteral("x"), {}, small)
          .startsWith(QStringLiteral("<span style=\"white-space:pre-wrap;font-size:12px\">")));
}

TEST(TermMarks, MatchMarkGeometryTable) {
  const struct {
    QRectF box;
    QRectF picture;
    QRectF rect;
    double radius;
  } cases[] = {
      {{0.1, 0.2, 0.3, 0.05}, {0, 0, 1000, 600}, {94, 114, 312, 42}, 4},
      // 2 points high: the least outset.
      {{0, 0, 0.1, 0.002}, {0, 0, 1000, 1000}, {-1, -1, 102, 4}, 1.2},
      {{0.5, 0.5, 0, 0}, {0, 0, 100, 100}, {49, 49, 2, 2}, 0.6},
      // A picture fitted between bands: the mark follows the picture's frame, not the area's.
      {{0.5, 0.5, 0.25, 0.1}, {0, 10, 160, 100}, {78, 58, 44, 14}, 4},
  };
  for (const auto& c : cases) {
    const MatchMark mark = matchMark(c.box, c.picture);
    EXPECT_NEAR(mark.rect.x(), c.rect.x(), 1e-9);
    EXPECT_NEAR(mark.rect.y(), c.rect.y(), 1e-9);
    EXPECT_NEAR(mark.rect.width(), c.rect.width(), 1e-9);
    EXPECT_NEAR(mark.rect.height(), c.rect.height(), 1e-9);
    EXPECT_NEAR(mark.cornerRadius, c.radius, 1e-9);
  }
}

}  // namespace
}  // namespace tovi::ui
