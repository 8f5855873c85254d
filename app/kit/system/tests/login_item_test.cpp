// Launch at login as an autostart entry.
#include "tovi/system/login_item.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace tovi::system {
namespace {

QString read(const QString& file) {
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}

void write(const QString& file, const QString& text) {
  QDir().mkpath(QFileInfo(file).path());
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  f.write(text.toUtf8());
}

struct Folders {
  QTemporaryDir dir;
  LoginItem::Paths paths() const {
    return {dir.path() + QStringLiteral("/user/autostart"),
            {dir.path() + QStringLiteral("/xdg/autostart")},
            QStringLiteral("/opt/my apps/tovi-app")};
  }
  QString user() const {
    return dir.path() + QStringLiteral("/user/autostart/app.tovi.Tovi.desktop");
  }
  QString system() const {
    return dir.path() + QStringLiteral("/xdg/autostart/app.tovi.Tovi.desktop");
  }
};

TEST(LoginItem, EnablingTwiceWritesOnceAndDisablingRemovesIt) {
  Folders f;
  LoginItem item(f.paths());
  EXPECT_FALSE(item.isEnabled());
  item.setEnabled(true);
  EXPECT_TRUE(item.isEnabled());
  const QString text = read(f.user());
  EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/my apps/tovi-app\"\n")));
  write(f.user(), text + QStringLiteral("# touched\n"));
  item.setEnabled(true);
  EXPECT_TRUE(read(f.user()).endsWith(QStringLiteral("# touched\n")));  // not written again
  item.setEnabled(false);
  EXPECT_FALSE(QFile::exists(f.user()));
  EXPECT_FALSE(item.isEnabled());
}

TEST(LoginItem, OffHidesASystemWideEntry) {
  Folders f;
  write(f.system(),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Tovi\nExec=tovi-app\n"));
  LoginItem item(f.paths());
  EXPECT_TRUE(item.isEnabled());
  item.setEnabled(false);
  EXPECT_FALSE(item.isEnabled());
  EXPECT_TRUE(read(f.user()).contains(QStringLiteral("Hidden=true")));
  item.setEnabled(true);
  EXPECT_TRUE(item.isEnabled());
}

// The desktop's startup settings turn an entry off with X-GNOME-Autostart-enabled=false (or
// Hidden=true): that counts as off, and a launch leaves the user's entry as it is, while a choice
// made in Tovi's settings writes it.
TEST(LoginItem, TheDesktopsChangeStands) {
  struct Case {
    const char* name;
    QString edit;  // replaces "X-GNOME-Autostart-enabled=true"
  };
  const Case cases[] = {
      {"GNOME's switch", QStringLiteral("X-GNOME-Autostart-enabled=false")},
      {"hidden", QStringLiteral("X-GNOME-Autostart-enabled=true\nHidden=true")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f;
    LoginItem item(f.paths());
    item.setEnabled(true);
    QString text = read(f.user());
    text.replace(QStringLiteral("X-GNOME-Autostart-enabled=true"), c.edit);
    write(f.user(), text);
    EXPECT_FALSE(item.isEnabled());
    item.restore(true);  // a launch with launch at login stored as on
    EXPECT_EQ(read(f.user()), text);
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(true);  // the user turns it on in Tovi's settings
    EXPECT_TRUE(item.isEnabled());
  }
  // An entry as Tovi wrote it is brought to the stored choice at launch.
  Folders f;
  LoginItem item(f.paths());
  item.restore(true);
  EXPECT_TRUE(item.isEnabled());
  item.restore(false);
  EXPECT_FALSE(item.isEnabled());
}

TEST(LoginItem, AnUnwritableFolderLeavesItOff) {
  Folders f;
  write(f.dir.path() + QStringLiteral("/user/autostart"),
        QStringLiteral("a file where the folder goes"));
  LoginItem item(f.paths());
  item.setEnabled(true);
  EXPECT_FALSE(item.isEnabled());
}

TEST(LoginItem, ExecValuesAreQuotedAndEscaped) {
  const struct {
    const char* program;
    const char* value;
  } cases[] = {
      {"/usr/bin/tovi-app", "/usr/bin/tovi-app"},
      {"/opt/a b/tovi", "\"/opt/a b/tovi\""},
      {"/opt/100%/tovi", "/opt/100%%/tovi"},
      {"/opt/$x\"y/tovi", "\"/opt/\\\\$x\\\\\"y/tovi\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoginItem::execValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.value))
        << c.program;
  }
}

}  // namespace
}  // namespace tovi::system
