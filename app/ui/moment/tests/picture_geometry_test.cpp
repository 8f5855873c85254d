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
  EXPECT_EQ(text.text(*rightOne, *leftOne),
            "Left column, line one\nLeft column, line two\nRight column, line one");
  EXPECT_FALSE(text.lineAt(QPointF(500, 400), fitted));
  EXPECT_FALSE(text.lineAt(QPointF(150, 60), QRectF()));
  EXPECT_EQ(PictureText({}).text(0, 3), "");
}

}  // namespace
}  // namespace tovi::ui
