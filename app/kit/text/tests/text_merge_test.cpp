/*
 * Tests for TextMerge::merge, which combines OCR lines with accessibility lines and reports how
 * many OCR lines it dropped as replaced. An accessibility line with an exact box drops OCR lines
 * centred inside that box plus a small margin, and only if the box has area; an estimated
 * accessibility line drops OCR lines by their folded text, which must appear inside its own folded
 * text. The result keeps every accessibility line first and then the surviving OCR lines in their
 * input order.
 */
#include "tovi/text/text_merge.h"

#include <gtest/gtest.h>

namespace tovi::text {
namespace {

// The default box is off the other helpers' boxes, so it takes part only when a test means it to.
RecognizedLine ocrLine(const char* text, QRectF box = {0.5, 0.5, 0.1, 0.02}) {
  return {QString::fromUtf8(text), box, TextSource::ocr, true};
}
RecognizedLine exactLine(const char* text, QRectF box) {
  return {QString::fromUtf8(text), box, TextSource::accessibility, true};
}
// The default box covers the whole frame, so a line it fails to hide shows that estimated lines do
// not hide by position.
RecognizedLine estimatedLine(const char* text, QRectF box = {0, 0, 1, 1}) {
  return {QString::fromUtf8(text), box, TextSource::accessibility, false};
}

// A recognized line centred at (x, y).
RecognizedLine centredAt(double x, double y) {
  // A 0.02 by 0.01 box, so only its centre matters for the position tests.
  return ocrLine("Somewhere", QRectF(x - 0.01, y - 0.005, 0.02, 0.01));
}

// With one side empty, the other comes back as given and nothing is counted as replaced.
TEST(TextMerge, EitherSideEmptyReturnsTheOtherUnchanged) {
  const std::vector<RecognizedLine> ocr = {ocrLine("First line"), ocrLine("Second line")};
  const std::vector<RecognizedLine> ax = {exactLine("Title", {0.1, 0.1, 0.2, 0.05}),
                                          estimatedLine("Body")};
  auto onlyOcr = TextMerge::merge(ocr, {});
  EXPECT_EQ(onlyOcr.lines, ocr);
  EXPECT_EQ(onlyOcr.replaced, 0);
  auto onlyAx = TextMerge::merge({}, ax);
  EXPECT_EQ(onlyAx.lines, ax);
  EXPECT_EQ(onlyAx.replaced, 0);
}

TEST(TextMerge, ExactBoxesHideByPositionWithinTolerance) {
  const auto ax = std::vector{exactLine("Title", {0.10, 0.10, 0.20, 0.05})};
  // The box's right edge is at 0.30; a centre at 0.301 lies in the margin, while 0.31 below lies
  // past it.
  EXPECT_EQ(TextMerge::merge({centredAt(0.301, 0.12)}, ax).replaced,
            1);  // enlarged box reaches 0.302
  EXPECT_EQ(TextMerge::merge({centredAt(0.31, 0.12)}, ax).replaced, 0);
  // The same text elsewhere on the frame stays.
  EXPECT_EQ(TextMerge::merge({ocrLine("Title", {0.6, 0.6, 0.1, 0.02})}, ax).replaced, 0);
  // A box without area hides nothing.
  EXPECT_EQ(
      TextMerge::merge({centredAt(0.2, 0.1)}, {exactLine("Flat", {0.1, 0.1, 0.2, 0.0})}).replaced,
      0);
  // A zero-width box at the centre's own x still hides nothing.
  EXPECT_EQ(
      TextMerge::merge({centredAt(0.1, 0.12)}, {exactLine("Thin", {0.1, 0.1, 0.0, 0.05})}).replaced,
      0);
}

TEST(TextMerge, EstimatedLinesHideByFoldedText) {
  struct Case {
    const char* recognized;
    const char* estimated;
    bool hidden;
  };
  // Folding lower-cases, strips accents and drops every character that is neither letter nor
  // digit, so "Hello, World!" becomes "helloworld", which is inside "helloworld3tabs".
  const Case cases[] = {
      {"Hello, World!", "Hello world — 3 tabs", true},
      {"Café", "CAFE MENU", true},
      {"12:45", "Meeting 12:45 PM", true},
      {"OK!", "OK! Cancel", false},     // a key of 2 characters is never compared
      {"año", "El AÑO pasado", false},  // 3 characters: too short as well
      {"Mañana", "MANANA temprano", true},
      {"Goodbye", "Hello world", false},
  };
  for (const Case& c : cases) {
    const auto merged = TextMerge::merge({ocrLine(c.recognized)}, {estimatedLine(c.estimated)});
    EXPECT_EQ(merged.replaced, c.hidden ? 1 : 0) << c.recognized << " / " << c.estimated;
  }
  EXPECT_EQ(TextMerge::foldedKey(QString::fromUtf8("Hello world — 3 tabs")),
            QStringLiteral("helloworld3tabs"));
  EXPECT_EQ(TextMerge::foldedKey(QString::fromUtf8("Café")), QStringLiteral("cafe"));
}

// Centred at (0.2, 0.12), the second OCR line falls inside the Title box, and "Inbox messages" is
// contained in the estimated line, so only the first and last OCR lines stay.
TEST(TextMerge, ResultIsAccessibilityLinesThenKeptRecognizedLines) {
  const std::vector<RecognizedLine> ocr = {ocrLine("Keep me first", {0.7, 0.7, 0.1, 0.02}),
                                           centredAt(0.2, 0.12), ocrLine("Inbox messages"),
                                           ocrLine("Keep me last", {0.8, 0.8, 0.1, 0.02})};
  const std::vector<RecognizedLine> ax = {exactLine("Title", {0.10, 0.10, 0.20, 0.05}),
                                          estimatedLine("Inbox messages (3)")};
  const auto merged = TextMerge::merge(ocr, ax);
  ASSERT_EQ(merged.lines.size(), 4u);
  EXPECT_EQ(merged.lines[0], ax[0]);
  EXPECT_EQ(merged.lines[1], ax[1]);
  EXPECT_EQ(merged.lines[2], ocr[0]);
  EXPECT_EQ(merged.lines[3], ocr[3]);
  // Two of the four OCR lines were dropped, so replaced is two.
  EXPECT_EQ(merged.replaced + 2, std::int64_t(ocr.size()));
}

}  // namespace
}  // namespace tovi::text
