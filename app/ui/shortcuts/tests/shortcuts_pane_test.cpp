// The Shortcuts pane over a live model: the footer, the recorder labels and "Restore Defaults"
// follow the model; a screenshot of each state is written for a look.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include "tovi/model/testing/qml_warnings.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/shortcuts/shortcuts_model.h"

namespace tovi::ui {
namespace {

using tovi::model::GlobalShortcut;
using M = GlobalShortcut::Modifiers;

// Reads the "text" property of the item with that objectName. A missing item gives "<missing>", so
// a failed lookup shows up in the failing expectation's message instead of crashing on a null
// pointer.
QString textOf(QQuickItem* root, const char* name) {
  auto* item = root->findChild<QQuickItem*>(QString::fromUtf8(name));
  return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

TEST(ShortcutsPane, FollowsTheModel) {
  look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  ShortcutsModel model;
  QQuickView view;
  // Initial properties must be set before setSource, so the root object already holds the model
  // when QML creates it.
  view.setInitialProperties({{QStringLiteral("shortcuts"), QVariant::fromValue(&model)}});
  view.setColor(look::Palette::toviGround());
  // The root item follows the view's size, so every screenshot shows the pane at 640 by 520.
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(640, 520);
  view.setSource(QUrl(QString::fromLatin1(ShortcutsModel::paneUrl)));
  // On a load failure the first error is printed; value(0) gives an empty error if the list is
  // empty.
  ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
  QQuickItem* root = view.rootObject();
  view.show();
  const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  // Pending events are processed first so the scene shows the model's latest change. The image is
  // then saved as "shortcuts-pane-<name>.png" in the screenshot directory.
  const auto shot = [&](const char* name) {
    QCoreApplication::processEvents();
    view.grabWindow().save(dir +
                           QStringLiteral("/shortcuts-pane-%1.png").arg(QString::fromUtf8(name)));
  };

  auto* restore = root->findChild<QQuickItem*>(QStringLiteral("restoreDefaults"));
  ASSERT_TRUE(restore);
  EXPECT_EQ(textOf(root, "shortcutsFooter"), "");
  EXPECT_FALSE(restore->isVisible());
  shot("default");

  model.beginRecording(GlobalShortcut::Action::timeline);
  // While recording the timeline action, holding Control and Option shows them in that recorder's
  // label as "Ctrl+Alt+", with the key still to come.
  model.hold(M::control | M::option);
  EXPECT_EQ(textOf(root, "shortcutsFooter"), "Press the new keys. Escape cancels.");
  auto* timeline = root->findChild<QQuickItem*>(QStringLiteral("recorder-timeline"));
  ASSERT_TRUE(timeline);
  EXPECT_EQ(timeline->property("label").toString(), "Ctrl+Alt+");
  shot("recording");

  // Control with K alone is refused: the footer gives the reason and the label falls back to "Type
  // Shortcut".
  model.record({40, M::control, QStringLiteral("K")});
  EXPECT_EQ(textOf(root, "shortcutsFooter"),
            "Apps use this for their own commands. Add Alt or Ctrl.");
  EXPECT_EQ(timeline->property("label").toString(), "Type Shortcut");
  shot("refused");

  // Adding Option makes the same key accepted, and Restore Defaults appears only now that a
  // shortcut differs.
  model.record({40, M::control | M::option, QStringLiteral("K")});
  EXPECT_EQ(timeline->property("label").toString(), "Ctrl+Alt+K");
  EXPECT_TRUE(restore->isVisible());
  shot("changed");
}

}  // namespace
}  // namespace tovi::ui

int main(int argc, char** argv) {
  // Both variables must be set before QGuiApplication is built, so the view can render and be
  // grabbed without a display or GPU.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
