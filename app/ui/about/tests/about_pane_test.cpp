// The About pane in each update phase: what it shows, and a screenshot of each for a look.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include "tovi/model/testing/qml_warnings.h"
#include "tovi/ui/about/about_model.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/typography.h"

namespace tovi::ui {
namespace {

using namespace tovi::model;
using P = SoftwareUpdatePhase;

// Every case sets its phase on the one shared SoftwareUpdateModel before building a fresh view, so
// both AboutModels read the phase of the case at hand.
TEST(AboutPane, ShowsEachPhase) {
  look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  const QTimeZone zone("Europe/Berlin");
  const QDateTime now(QDate(2026, 3, 12), QTime(10, 0), zone);
  SoftwareUpdateModel updates;
  // A fixed clock, zone and US English make the pane's relative texts the same on every run; `off`
  // is built with updates disabled, so its title does not depend on the clock.
  AboutModel enabled(
      updates, true, [now] { return now; }, zone, QLocale(QLocale::English, QLocale::UnitedStates));
  AboutModel off(updates, false);
  const SoftwareUpdateOffer offer{
      QStringLiteral("1.4.0"),
      {QStringLiteral("Search reads dates."), QStringLiteral("Fewer stalls on wake.")},
      12'500'000,
      now.addDays(-1)};
  const struct {
    const char* name;
    AboutModel* model;
    SoftwareUpdatePhase phase;
    const char* title;
    bool progress;
  } cases[] = {
      {"package-manager", &off, P::UpToDate{}, "Updates come with your package manager", false},
      {"up-to-date", &enabled, P::UpToDate{now.addSecs(-3300)}, "Tovi is up to date", false},
      {"checking", &enabled, P::Checking{}, "Checking for updates…", false},
      {"available", &enabled, P::Available{offer}, "Tovi 1.4.0 is available", false},
      {"downloading", &enabled, P::Downloading{offer, 5'000'000, 12'500'000},
       "Downloading Tovi 1.4.0", true},
      {"ready", &enabled, P::Ready{offer}, "Tovi 1.4.0 is ready", false},
      {"installing", &enabled, P::Installing{offer}, "Installing Tovi 1.4.0", false},
      {"failed", &enabled,
       P::Failed{QStringLiteral("The release feed could not be reached."), std::nullopt},
       "Tovi could not check for updates", false},
  };
  const QString dir = QStringLiteral(TOVI_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  for (const auto& c : cases) {
    updates.setPhase(c.phase);
    QQuickView view;
    // Initial properties must be set before setSource, so the root is created with `about` already
    // bound.
    view.setInitialProperties({{QStringLiteral("about"), QVariant::fromValue(c.model)}});
    view.setColor(look::Palette::toviGround());
    // The root item is stretched to the 640 by 560 window, which is the size of every screenshot.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(640, 560);
    view.setSource(QUrl(QString::fromLatin1(AboutModel::paneUrl)));
    // A pane that fails to load ends this test at once; value(0) yields an empty error when the
    // list is empty, so the message never indexes past the end.
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    QQuickItem* root = view.rootObject();
    view.show();
    // One pass of the event loop lets the freshly shown view lay out before its items are read and
    // grabbed.
    QCoreApplication::processEvents();
    auto* title = root->findChild<QQuickItem*>(QStringLiteral("statusTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(root->findChild<QQuickItem*>(QStringLiteral("statusProgress"))->isVisible(),
              c.progress)
        << c.name;
    // Only the model with updates enabled offers the automatic-checks toggle.
    EXPECT_EQ(root->findChild<QQuickItem*>(QStringLiteral("checksToggle"))->isEnabled(),
              c.model == &enabled);
    EXPECT_EQ(
        root->findChild<QQuickItem*>(QStringLiteral("versionText"))->property("text").toString(),
        QStringLiteral("Version ") + AboutModel::version());
    view.grabWindow().save(dir + QStringLiteral("/about-%1.png").arg(QString::fromUtf8(c.name)));
  }
}

}  // namespace
}  // namespace tovi::ui

int main(int argc, char** argv) {
  // Set before QGuiApplication is constructed, since the platform plugin and scene graph backend
  // are chosen then; this lets the test run without a display or GPU.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
