// Less motion when the desktop asks for it: the settings' reading, and the shared flag following
// GNOME's setting and KDE's file as they change.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>

#undef signals
#include <gio/gio.h>

#include "tovi/ui/look/desktop_motion.h"
#include "tovi/ui/look/motion.h"

namespace tovi::ui::look {
namespace {

// The cases fix the reading rules: only a key under an exact [KDE] group counts, spaces around the
// key and value are ignored, a value that is not a number gives nothing, and of two such keys the
// last wins.
TEST(DesktopMotion, KdeglobalsAnimationFactor) {
  const struct {
    const char* text;
    std::optional<double> factor;
  } cases[] = {
      {"[KDE]\nAnimationDurationFactor=0\n", 0.0},
      {"[General]\nx=1\n[KDE]\nSingleClick=false\nAnimationDurationFactor=0.5\n", 0.5},
      {"[KDE]\n  AnimationDurationFactor = 2 \n", 2.0},
      {"[General]\nAnimationDurationFactor=0\n", std::nullopt},  // another group's key
      {"[KDE]\nAnimationDurationFactor=fast\n", std::nullopt},
      {"[KDE]\nAnimationDurationFactor=0\nAnimationDurationFactor=1\n", 1.0},  // the last wins
      {"[KDE][Foo]\nAnimationDurationFactor=0\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kdeAnimationDurationFactor(QString::fromUtf8(c.text)), c.factor) << c.text;
}

// GNOME's false means animations are off; KDE's factor reduces only at 0, so 0.25 keeps motion;
// either one asking is enough, as in {false, 1.0}.
TEST(DesktopMotion, EitherDesktopAskingForLessMotionReducesIt) {
  const struct {
    std::optional<bool> gnome;
    std::optional<double> kde;
    bool reduced;
  } cases[] = {
      {std::nullopt, std::nullopt, false},
      {true, std::nullopt, false},
      {false, std::nullopt, true},
      {std::nullopt, 1.0, false},
      {std::nullopt, 0.0, true},
      {true, 0.0, true},
      {false, 1.0, true},
      {std::nullopt, 0.25, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reducesMotion({c.gnome, c.kde}), c.reduced)
        << c.gnome.value_or(-1) << " " << c.kde.value_or(-1);
}

TEST(DesktopMotion, SharedFlagFollowsTheDesktop) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
             : nullptr;
  // Skipped rather than creating settings for a schema that is not installed.
  if (!schema) GTEST_SKIP() << "GNOME's interface settings are not installed";
  g_settings_schema_unref(schema);
  GSettings* gnome = g_settings_new("org.gnome.desktop.interface");
  // Start from a known state, animations on and no KDE file, so the shared flag begins unreduced.
  g_settings_set_boolean(gnome, "enable-animations", TRUE);
  const QString kde = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                          .filePath(QStringLiteral("kdeglobals"));
  QFile::remove(kde);

  // Must run before the changes below, or the flag would not see them.
  followDesktopMotion();
  Motion& motion = Motion::shared();
  EXPECT_FALSE(motion.reduced());

  g_settings_set_boolean(gnome, "enable-animations", FALSE);
  // qWaitFor keeps the event loop running for up to 5 s, so the change notifications can reach the
  // flag.
  EXPECT_TRUE(QTest::qWaitFor([&] { return motion.reduced(); }, 5000));
  g_settings_set_boolean(gnome, "enable-animations", TRUE);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !motion.reduced(); }, 5000));

  // KDE's file written after the start is seen too.
  QFile file(kde);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[KDE]\nAnimationDurationFactor=0\n");
  file.close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return motion.reduced(); }, 5000));
  // Removing the file takes its request away again, and the flag goes back to unreduced.
  QFile::remove(kde);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !motion.reduced(); }, 5000));
  // GNOME's animations are left on, as they were set at the start.
  g_object_unref(gnome);
}

}  // namespace
}  // namespace tovi::ui::look
