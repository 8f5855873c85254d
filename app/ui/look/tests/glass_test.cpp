// Glass surfaces: which look a surface takes, and what a panel shows over the overlay's blurred
// backdrop and without one; tooltips and controls in the dark palette.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>

#include "qml_scene.h"
#include "tovi/ui/look/glass.h"
#include "tovi/ui/look/palette.h"

namespace tovi::ui::look {
namespace {

TEST(Glass, LookTable) {
  const struct {
    bool opaquePanels, reduceTransparency, blurBehind;
    Glass::Look look;
  } cases[] = {
      {false, false, true, Glass::GlassLook},
      {false, true, true, Glass::MaterialLook},
      {true, true, true, Glass::OpaqueLook},  // opaque panels win over reduced transparency
      {true, false, true, Glass::OpaqueLook},
      {false, false, false, Glass::OpaqueLook},  // nothing blurred under it: never see-through
      {false, true, false, Glass::OpaqueLook},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Glass::lookFor(c.opaquePanels, c.reduceTransparency, c.blurBehind), c.look)
        << c.opaquePanels << c.reduceTransparency << c.blurBehind;
}

TEST(Glass, BackdropPartFollowsTheItemAtTheBackdropsScale) {
  // A 2x backdrop of a 1000 x 500 window; an item at (100, 50), 200 x 100.
  EXPECT_EQ(GlassBackdrop::sourceRect({100, 50, 200, 100}, {1000, 500}, {2000, 1000}),
            QRectF(200, 100, 400, 200));
  EXPECT_TRUE(GlassBackdrop::sourceRect({0, 0, 10, 10}, {0, 0}, {10, 10}).isNull());
}

// The panel's pixel at `at`. The panel is never pure black; a renderer drawing on its own thread
// (OpenGL) can hand back an empty grab on a busy machine, which is grabbed again.
QColor pixel(QmlScene& scene, QPoint at) {
  QColor c;
  const bool drawn = QTest::qWaitFor(
      [&] {
        c = scene.window().grabWindow().pixelColor(at);
        return c.rgb() != qRgb(0, 0, 0);
      },
      3000);
  EXPECT_TRUE(drawn) << "the window drew nothing at " << at.x() << "," << at.y();
  return c;
}

TEST(Glass, PanelShowsTheBlurredBackdropOrItsOpaqueFill) {
  QmlScene scene(R"(
    import QtQuick
    import Tovi.Look
    Item {
      width: 200; height: 200
      // Sharp text behind the panel: bright lines on black.
      Rectangle { anchors.fill: parent; color: "black"
        Repeater { model: 20; Rectangle { required property int index
          y: index * 10; width: 200; height: 2; color: "white" } } }
      GlassPanel { objectName: "panel"; x: 20; y: 20; width: 160; height: 160; radius: 30 }
    })",
                 QSize(200, 200));
  ASSERT_TRUE(scene.item()) << scene.error().toStdString();
  Glass& glass = Glass::shared();
  glass.setBackdrop({});
  // No backdrop: the opaque ground with nothing of the lines showing through.
  const QColor ground = Palette::toviGround();
  for (const int y : {60, 61, 100, 101}) {
    const QColor c = pixel(scene, {100, y});
    EXPECT_NEAR(c.red(), ground.red(), 2) << y;
    EXPECT_NEAR(c.blue(), ground.blue(), 2) << y;
  }
  // A blurred backdrop (even grey here): the panel shows it under the glass tint, the same on
  // every row, and the shadow never darkens it.
  QImage backdrop(200, 200, QImage::Format_RGB32);
  backdrop.fill(QColor(200, 0, 0));
  glass.setBackdrop(backdrop);
  const QColor tinted = pixel(scene, {100, 100});
  EXPECT_EQ(pixel(scene, {100, 101}), tinted);
  EXPECT_GT(tinted.red(), 100);  // red at 0.66 under black at 0.34
  EXPECT_LT(tinted.red(), 150);
  EXPECT_EQ(tinted.green(), 0);
  // Transparency reduced: the backdrop without the tint.
  glass.setReduceTransparency(true);
  EXPECT_NEAR(pixel(scene, {100, 100}).red(), 200, 2);
  // Opaque panels on: the ground again.
  glass.setOpaquePanels(true);
  EXPECT_NEAR(pixel(scene, {100, 100}).red(), ground.red(), 2);
  glass.setOpaquePanels(false);
  glass.setReduceTransparency(false);
  glass.setBackdrop({});
}

TEST(Glass, ToolTipsAndControlsAreDark) {
  QmlScene scene(R"(
    import QtQuick
    import QtQuick.Controls
    import Tovi.Look
    Item {
      readonly property color ground: Theme.palette.toviGround
      ToolTip { objectName: "tip"; text: "x" }
    })",
                 QSize(50, 50));
  ASSERT_TRUE(scene.item()) << scene.error().toStdString();
  const QPalette palette = QGuiApplication::palette();
  EXPECT_LT(palette.color(QPalette::ToolTipBase).lightness(), 60);
  EXPECT_GT(palette.color(QPalette::ToolTipText).lightness(), 200);
  EXPECT_LT(palette.color(QPalette::Button).lightness(), 60);
  EXPECT_EQ(palette.color(QPalette::Window), Palette::toviGround());
}

}  // namespace
}  // namespace tovi::ui::look
