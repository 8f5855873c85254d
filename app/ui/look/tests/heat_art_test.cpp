// The heat art: the palette strip, the renderer's edge cases, the mark's strokes, the welcome,
// step-mark and installer stroke lists, and a welcome render compared with its reference picture.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtTest/QTest>

#include <memory>

#include <cmath>

#include "qml_scene.h"
#include "tovi/ui/look/heat_art.h"
#include "tovi/ui/look/heat_items.h"
#include "tovi/ui/look/theme.h"
#include "tovi/ui/look/tovi_mark.h"

namespace tovi::ui::look {
namespace {

QRgb rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

bool uniform(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (rgb(image, x, y) != colour) return false;
  return true;
}

HeatStroke bar(double y, double heat, double width = 4) {
  QPainterPath path(QPointF(5, y));
  path.lineTo(QPointF(35, y));
  return {path, width, heat, Qt::FlatCap};
}

TEST(HeatPalette, StripTable) {
  const struct {
    HeatGround ground;
    int index;
    QRgb colour;
  } cases[] = {
      {HeatGround::window, 0, 0x0E0E0F},   {HeatGround::black, 0, 0x000000},
      {HeatGround::window, 45, 0x291715},  {HeatGround::window, 46, 0x2A1715},
      {HeatGround::window, 122, 0xC26557}, {HeatGround::window, 255, 0xFCD27B},
      {HeatGround::black, 255, 0xFCD27B},  {HeatGround::black, 46, 0x2A1715},
      {HeatGround::black, 20, 0x120A09},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HeatPalette::strip(c.ground)[static_cast<std::size_t>(c.index)], c.colour) << c.index;
}

TEST(HeatCanvas, EdgeCases) {
  const HeatDevelopment plain{0.45, 1.2, 0, std::nullopt, HeatGround::window};
  EXPECT_TRUE(HeatCanvas::render({}, {0, 100}, 1, plain).isNull());
  EXPECT_TRUE(HeatCanvas::render({}, {100, 100}, 0.004, plain).isNull());
  const QImage empty = HeatCanvas::render({}, {40, 40}, 2, plain);
  ASSERT_EQ(empty.size(), QSize(80, 80));
  EXPECT_EQ(empty.deviceIndependentSize(), QSizeF(40, 40));
  EXPECT_TRUE(uniform(empty, 0x0E0E0F));
  EXPECT_TRUE(
      uniform(HeatCanvas::render({}, {20, 20}, 1, {0, 1, 0, std::nullopt, HeatGround::black}), 0));
  // Cold strokes leave no trace.
  for (const HeatStroke& s : {bar(20, 0), bar(20, -1), bar(20, 1, 0), bar(20, std::nan(""))})
    EXPECT_TRUE(uniform(HeatCanvas::render({s}, {40, 40}, 2, plain), 0x0E0E0F));
  // Heat above 1 draws like 1; a wide hot stroke keeps the hottest colour at its centre.
  const QImage hot = HeatCanvas::render({bar(20, 1, 12)}, {40, 40}, 2, plain);
  EXPECT_EQ(HeatCanvas::render({bar(20, 1.7, 12)}, {40, 40}, 2, plain), hot);
  EXPECT_EQ(rgb(hot, 40, 40), 0xFCD27Bu);
  EXPECT_EQ(rgb(hot, 40, 2), 0x0E0E0Fu);
  // A later, dimmer stroke darkens what it covers.
  const QImage over = HeatCanvas::render({bar(20, 1, 12), bar(20, 0.3, 12)}, {40, 40}, 2, plain);
  EXPECT_NE(rgb(over, 40, 40), 0xFCD27Bu);
  // The grain is a fixed pattern: two renders are identical, and it moves the ground.
  const HeatDevelopment grained{2.6, 1.3, 0.12, std::nullopt, HeatGround::window};
  const QImage a = HeatCanvas::render({bar(20, 1)}, {40, 40}, 2, grained);
  EXPECT_EQ(a, HeatCanvas::render({bar(20, 1)}, {40, 40}, 2, grained));
  EXPECT_FALSE(uniform(HeatCanvas::render({}, {40, 40}, 1, grained), 0x0E0E0F));
}

TEST(HeatCanvas, FadeKeepsTheTopAndDarkensTheBottom) {
  const HeatDevelopment faded{0.45, 1.2, 0, std::pair{0.72, 0.88}, HeatGround::window};
  const HeatDevelopment open{0.45, 1.2, 0, std::nullopt, HeatGround::window};
  std::vector<HeatStroke> strokes;
  for (double y : {100.0, 280.0, 320.0, 370.0}) {
    QPainterPath path(QPointF(10, y));
    path.lineTo(QPointF(90, y));
    strokes.push_back({path, 6, 1, Qt::FlatCap});
  }
  const QImage withFade = HeatCanvas::render(strokes, {100, 400}, 1, faded);
  const QImage without = HeatCanvas::render(strokes, {100, 400}, 1, open);
  EXPECT_EQ(rgb(withFade, 50, 100), rgb(without, 50, 100));
  EXPECT_EQ(rgb(withFade, 50, 280), rgb(without, 50, 280));
  EXPECT_NE(rgb(withFade, 50, 320), rgb(without, 50, 320));  // between 288 and 352: fading
  EXPECT_EQ(rgb(withFade, 50, 370), 0x0E0E0Fu);              // below 352: the ground
}

TEST(EchoGeometry, MarkStrokes) {
  const QPointF c(100, 100);
  const auto strokes = EchoGeometry::mark(c, 1, {1, 0.5, 0.25, 0.1}, 1);
  ASSERT_EQ(strokes.size(), 4u);
  for (const auto& s : strokes) {
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.cap, Qt::RoundCap);
  }
  EXPECT_EQ(strokes[0].path.elementAt(0), QPointF(16, 100));
  EXPECT_EQ(strokes[0].path.elementAt(1), QPointF(184, 100));
  const QPainterPath& outer = strokes[3].path;
  EXPECT_NEAR(outer.elementAt(0).x, 16, 1e-9);
  EXPECT_NEAR(outer.elementAt(0).y, 100, 1e-9);
  ASSERT_EQ(outer.elementCount(), 127 + 101);
  EXPECT_TRUE(outer.elementAt(127).isMoveTo());  // the lower arc is a subpath of its own
  EXPECT_NEAR(outer.elementAt(outer.elementCount() - 1).x, 166.19, 0.01);
  EXPECT_NEAR(outer.elementAt(outer.elementCount() - 1).y, 151.72, 0.01);
  EXPECT_EQ(strokes[2].heat, 0.25);
  EXPECT_EQ(EchoGeometry::mark(c, 1, {1, 1}, 1).size(), 2u);
  EXPECT_TRUE(EchoGeometry::mark(c, 1, {}, 1).empty());
}

TEST(BrandArt, StrokeListsTable) {
  const struct {
    double t;
    std::size_t strokes;
  } welcome[] = {{0, 4}, {0.2, 5}, {0.31, 6}, {WelcomeArt::duration, 21}};
  for (const auto& c : welcome) EXPECT_EQ(WelcomeArt::strokes(c.t).size(), c.strokes) << c.t;
  for (const auto& s : WelcomeArt::strokes(0)) EXPECT_EQ(s.heat, 0);
  const auto early = WelcomeArt::strokes(0.2);
  EXPECT_NEAR(early[0].path.elementAt(1).x - 300, 300 * (1 - std::pow(1 - 0.02 / 0.7, 3)), 1e-9);
  EXPECT_NEAR(WelcomeArt::strokes(0.31)[1].heat, 0.04,
              0.001);  // just born: fading in, thick and dim
  const auto rest = WelcomeArt::strokes(WelcomeArt::duration);
  for (int i = 0; i <= 15; ++i) {
    const HeatStroke& arc = rest[static_cast<std::size_t>(1 + i)];
    EXPECT_NEAR(arc.heat, 1 - 0.8 * std::pow(i / 15.0, 0.8), 1e-9) << i;
    EXPECT_NEAR(arc.path.elementAt(0).x, 300 - (64 + 22.8 * i), 1e-9) << i;
    EXPECT_NEAR(arc.width, (1.6 - 0.9 * i / 15) * 4.2, 1e-9) << i;
  }
  const struct {
    int heated;
    std::vector<double> heats;
  } steps[] = {{0, {0.24, 0.24, 0.24, 0.24}},
               {2, {1, 1, 0.24, 0.24}},
               {7, {1, 1, 1, 1}},
               {-1, {0.24, 0.24, 0.24, 0.24}}};
  for (const auto& c : steps) {
    const auto strokes = ProgressMarkArt::strokes(c.heated, 30);
    ASSERT_EQ(strokes.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(strokes[k].heat, c.heats[k]) << c.heated;
    EXPECT_NEAR(strokes[0].width, 1.93, 0.005);
  }
  EXPECT_EQ(ProgressMarkArt::image(2, 30, 2).cacheKey(),
            ProgressMarkArt::image(2, 30, 2).cacheKey());
  EXPECT_NE(ProgressMarkArt::image(2, 30, 1).size(), ProgressMarkArt::image(2, 30, 2).size());
  const auto installer = InstallerArt::strokes();
  ASSERT_EQ(installer.size(), 17u);
  EXPECT_EQ(installer[0].cap, Qt::FlatCap);
  EXPECT_EQ(installer[0].heat, 0.62);
  EXPECT_EQ(installer[16].cap, Qt::RoundCap);
}

// The welcome art at rest against its reference: a broken stroke list or development moves far
// more than the tolerance that antialiasing differences need.
TEST(BrandArt, WelcomeRenderMatchesItsReference) {
  const QImage art = HeatCanvas::render(WelcomeArt::strokes(WelcomeArt::duration), WelcomeArt::size,
                                        1, WelcomeArt::development);
  QDir().mkpath(QStringLiteral(TOVI_SCREENSHOT_DIR));
  art.save(QStringLiteral(TOVI_SCREENSHOT_DIR "/welcome-art.png"));
  const QImage reference(QStringLiteral(TOVI_FIXTURES_DIR "/heat/welcome-rest.png"));
  ASSERT_FALSE(reference.isNull());
  ASSERT_EQ(art.size(), reference.size());
  double total = 0;
  int worst = 0;
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x) {
      const QRgb a = art.pixel(x, y), b = reference.pixel(x, y);
      for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
        total += std::abs(d);
        worst = std::max(worst, std::abs(d));
      }
    }
  EXPECT_LT(total / (art.width() * art.height() * 3), 1.5);
  EXPECT_LT(worst, 64);  // the blur of wide radii is three matched boxes, not the exact curve
}

TEST(ToviMark, ShapeTable) {
  // In a 100 x 60 rectangle the short side is 60: outer edge at 0.4525 s, bar 54.3 x 3.9.
  const QPainterPath mark = ToviMark().path(QRectF(0, 0, 100, 60));
  const QRectF bounds = mark.boundingRect();
  EXPECT_NEAR(bounds.left(), 50 - 27.15, 0.05);
  EXPECT_NEAR(bounds.right(), 50 + 27.15, 0.05);
  EXPECT_NEAR(bounds.top(), 30 - 27.15, 0.05);
  const struct {
    QPointF point;
    bool inside;
  } cases[] = {
      {{50, 30}, true},                               // the bar at the centre
      {{50, 30 - 25.2}, true},                        // the outer ring at the top
      {{50, 30 - 16.8}, true},                        // the middle ring
      {{50, 30 - 21}, false},                         // between rings
      {{50 + 25.2 * 0.97, 30 + 25.2 * 0.24}, false},  // the opening on the lower right (14 degrees)
      {{50, 30 + 25.2}, true},                        // the bottom of the outer ring
  };
  for (const auto& c : cases)
    EXPECT_EQ(mark.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
}

TEST(HeatItems, WelcomeArtAndStepMarksOnScreen) {
  WelcomeArtImage art;
  EXPECT_FALSE(art.resting());
  art.setTime(art.duration());
  EXPECT_TRUE(art.resting());
  EXPECT_EQ(art.implicitWidth(), 600);

  QmlScene scene(
      "import QtQuick\nimport Tovi.Look\n"
      "Rectangle { width: 640; height: 360; color: Theme.palette.toviGround\n"
      "  WelcomeArtImage { id: art; x: 20; y: 10; width: 600; height: 300\n"
      "    time: art.duration }\n"
      "  Row { x: 250; y: 318; spacing: 12\n"
      "    Repeater { model: 5; ProgressMarkImage { width: 30; height: 30; heated: index } } } }",
      QSize(640, 360));
  ASSERT_NE(scene.item(), nullptr) << scene.error().toStdString();
  // Shown, so that every renderer draws it (OpenGL grabs only an exposed window).
  scene.window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window()));
  // A renderer that draws on its own thread may hand back an empty grab before its first frame.
  QImage shot;
  const bool drawn = QTest::qWaitFor(
      [&] {
        shot = scene.window().grabWindow();
        return !shot.isNull() && (shot.pixel(2, 2) & 0xFFFFFF) != 0;
      },
      5000);
  EXPECT_TRUE(drawn) << "the window never drew";
  QDir().mkpath(QStringLiteral(TOVI_SCREENSHOT_DIR));
  shot.save(QStringLiteral(TOVI_SCREENSHOT_DIR "/welcome-screen.png"));
  // The mark's bar glows at the art's centre (300, 244), the ground stays at the corner.
  EXPECT_EQ(shot.pixel(320, 254) & 0xFFFFFF, 0xFCD27Bu);
  EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFF, 0x0E0E0Fu);
}

}  // namespace
}  // namespace tovi::ui::look
