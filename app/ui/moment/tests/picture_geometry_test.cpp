// The fitted picture, boxes on it, and selecting the picture's text in reading order.
#include "tovi/ui/moment/picture_geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovi::ui {
namespace {

TEST(PictureGeometry, FitsCentredAndLaysOutNothingWithoutArea) {
  struct Case {
    const char* name;
    QSizeF frame;
    QSize picture;
    QRectF fitted;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Fitting keeps the aspect ratio and centres the picture. 1920x1080 in 400x400 scales by
  // 400/1920 to 400x225, leaving (400-225)/2 = 87.5 above. 100x200 in 400x200 keeps scale 1 and
  // leaves 150 at each side. 160x90 is scaled up by 5. A zero or NaN size gives an empty rect.
  const std::vector<Case> cases = {
      {"wide picture in a square frame", {400, 400}, {1920, 1080}, QRectF(0, 87.5, 400, 225)},
      {"tall picture", {400, 200}, {100, 200}, QRectF(150, 0, 100, 200)},
      {"smaller picture is scaled up", {800, 450}, {160, 90}, QRectF(0, 0, 800, 450)},
      {"picture of zero width", {400, 400}, {0, 1080}, QRectF()},
      {"picture of zero height", {400, 400}, {1920, 0}, QRectF()},
      {"frame of zero height", {400, 0}, {1920, 1080}, QRectF()},
      {"frame not a number", {nan, 400}, {1920, 1080}, QRectF()},
  };
  for (const Case& c : cases) EXPECT_EQ(fittedPictureRect(c.frame, c.picture), c.fitted) << c.name;

  // The normalized box maps into the fitted rect: x = 0 + 0.5·400 = 200, y = 87.5 + 0.5·225 = 200,
  // width = 0.25·400 = 100, height = 0.1·225 = 22.5.
  EXPECT_EQ(boxInFrame(QRectF(0.5, 0.5, 0.25, 0.1), QRectF(0, 87.5, 400, 225)),
            QRectF(200, 200, 100, 22.5));
  EXPECT_TRUE(boxInFrame(QRectF(0.5, 0.5, 0.25, 0.1), QRectF()).isEmpty());
}

TEST(PictureGeometry, SelectsAcrossColumnsInReadingOrder) {
  // Two columns; a drag from the first left line to the first right line takes the whole left
  // column before the right one, as a reader would.
  const PictureText text(
      {model::TextLine{QStringLiteral("Right column, line one"), QRectF(0.6, 0.1, 0.3, 0.05)},
       model::TextLine{QStringLiteral("Left column, line one"), QRectF(0.1, 0.1, 0.3, 0.05)},
       model::TextLine{QStringLiteral("Left column, line two"), QRectF(0.1, 0.2, 0.3, 0.05)},
       model::TextLine{QStringLiteral("Right column, line two"), QRectF(0.6, 0.2, 0.3, 0.05)}});
  const QRectF fitted(0, 0, 1000, 500);
  const auto leftOne = text.lineAt(QPointF(150, 60), fitted);
  const auto rightOne = text.lineAt(QPointF(700, 60), fitted);
  ASSERT_TRUE(leftOne && rightOne);
  // The ends are passed right line first, yet the text still comes out in reading order, so the
  // order of the two ends does not matter.
  EXPECT_EQ(text.text(*rightOne, *leftOne),
            "Left column, line one\nLeft column, line two\nRight column, line one");
  // The point (500, 400) normalizes to (0.5, 0.8), below every line.
  EXPECT_FALSE(text.lineAt(QPointF(500, 400), fitted));
  EXPECT_FALSE(text.lineAt(QPointF(150, 60), QRectF()));
  // An empty PictureText gives empty text for any pair of indices.
  EXPECT_EQ(PictureText({}).text(0, 3), "");
}

TEST(PictureGeometry, SelectsPartsOfLinesWordsAndWholeLines) {
  // Each line's characters share its box evenly: "Left one" is 8 characters over 300 pixels.
  const PictureText text(
      {model::TextLine{QStringLiteral("Right one"), QRectF(0.6, 0.1, 0.27, 0.05)},
       model::TextLine{QStringLiteral("Left one"), QRectF(0.1, 0.1, 0.3, 0.05)},
       model::TextLine{QStringLiteral("Left, café"), QRectF(0.1, 0.2, 0.3, 0.05)}});
  const QRectF fitted(0, 0, 1000, 500);
  const auto at = [&](double x, double y, bool nearest = false) {
    return text.positionAt(QPointF(x, y), fitted, nearest);
  };
  ASSERT_TRUE(at(100, 60));
  EXPECT_EQ(*at(100, 60), (TextPosition{0, 0}));
  EXPECT_EQ(*at(400, 60), (TextPosition{0, 8}));
  EXPECT_EQ(*at(212, 60), (TextPosition{0, 3}));          // 112 / 37.5 = 2.99 characters in
  EXPECT_FALSE(at(500, 300));                             // outside every line, for a press
  EXPECT_EQ(*at(500, 300, true), (TextPosition{1, 10}));  // the nearest line, for a drag
  EXPECT_FALSE(PictureText({}).positionAt(QPointF(1, 1), fitted, true));

  struct Case {
    const char* name;
    TextRange range;
    QString text;
  };
  const std::vector<Case> cases = {
      {"drag backwards across the columns, from the right line into the left one",
       PictureText::range(TextPosition{2, 5}, TextPosition{0, 5}), "one\nLeft, café\nRight"},
      {"word under the pointer", text.wordAt(TextPosition{1, 8}), "café"},
      {"word at a line's end", text.wordAt(TextPosition{1, 10}), "café"},
      {"punctuation is a word of its own", text.wordAt(TextPosition{1, 4}), ","},
      {"white space", text.wordAt(TextPosition{0, 4}), " "},
      {"whole line", text.lineRange(1), "Left, café"},
      {"empty range", PictureText::range(TextPosition{1, 3}, TextPosition{1, 3}), ""},
      {"line past the end", text.lineRange(7), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text.text(c.range), c.text) << c.name;

  // Highlights cover the selected characters of each line touched.
  const auto rects =
      text.highlight(PictureText::range(TextPosition{0, 5}, TextPosition{1, 4}), fitted);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], QRectF(287.5, 50, 112.5, 25));
  // "Left, café" has 10 characters over 300 pixels, 30 each, so characters 0 to 4 span x 100 to
  // 220 at y 100.
  EXPECT_EQ(rects[1], QRectF(100, 100, 120, 25));
  // An empty fitted rect gives no highlight rects.
  EXPECT_TRUE(text.highlight(text.lineRange(0), QRectF()).empty());
}

}  // namespace
}  // namespace tovi::ui
