// The wrapping layout in QML: children placed by the shared rule, re-placed when the width or a
// child changes, hidden children left out.
#include <gtest/gtest.h>

#include <QtQuick/QQuickItem>

#include "qml_scene.h"

namespace tovi::ui::look {
namespace {

QPointF at(QQuickItem* root, int index) { return root->childItems().at(index)->position(); }

TEST(WrappingLayout, PlacesChildrenInRowsForItsWidth) {
  QmlScene scene(R"(
    import QtQuick
    import Tovi.Look
    WrappingLayout {
      width: 100
      Rectangle { width: 40; height: 20 }
      Rectangle { width: 40; height: 20 }
      Rectangle { width: 30; height: 10 }
    })",
                 QSize(200, 200));
  QQuickItem* root = scene.item();
  ASSERT_TRUE(root) << scene.error().toStdString();
  root->polish();
  QCoreApplication::processEvents();
  scene.window().grabWindow();  // runs the polish pass
  EXPECT_EQ(at(root, 0), QPointF(0, 0));
  EXPECT_EQ(at(root, 1), QPointF(44, 0));
  EXPECT_EQ(at(root, 2), QPointF(0, 24));
  EXPECT_EQ(root->implicitHeight(), 34);

  // Wider: one row. A hidden child takes no place.
  root->setWidth(200);
  root->childItems().at(1)->setVisible(false);
  scene.window().grabWindow();
  EXPECT_EQ(at(root, 2), QPointF(44, 0));
  EXPECT_EQ(root->implicitHeight(), 20);

  // A child grown past the row's end starts the next row.
  root->childItems().at(1)->setVisible(true);
  root->childItems().at(2)->setWidth(120);
  scene.window().grabWindow();
  EXPECT_EQ(at(root, 1), QPointF(44, 0));
  EXPECT_EQ(at(root, 2), QPointF(0, 24));
}

TEST(WrappingLayout, WithNoWidthItIsOneRow) {
  QmlScene scene(R"(
    import QtQuick
    import Tovi.Look
    WrappingLayout {
      spacing: 4
      Rectangle { width: 40; height: 20 }
      Rectangle { width: 40; height: 20 }
      Rectangle { width: 30; height: 10 }
    })",
                 QSize(200, 200));
  QQuickItem* root = scene.item();
  ASSERT_TRUE(root) << scene.error().toStdString();
  scene.window().grabWindow();
  EXPECT_EQ(root->implicitWidth(), 118);
  EXPECT_EQ(root->implicitHeight(), 20);
  EXPECT_EQ(at(root, 2), QPointF(88, 0));
}

}  // namespace
}  // namespace tovi::ui::look
