// "Show in Files" asks the file manager without waiting for it: the interface goes on while the
// file manager takes its time, and the folder opens when none answers.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>
#include <QtGui/QGuiApplication>

#include <functional>

#include "tovi/shell/settings_desktop.h"

namespace tovi::shell {
namespace {

// A session bus of the test's own.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted(10000) && daemon_.waitForReadyRead(10000))
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  const QString& address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

// The file manager's ShowItems, served on this very thread: a caller that blocks the thread
// while it waits never gets its answer.
class FakeFileManager final : public QDBusVirtualObject {
 public:
  QStringList shown;
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("ShowItems")) return false;
    shown << message.arguments().value(0).toStringList();
    connection.send(message.createReply());
    return true;
  }
};

bool eventually(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return condition();
}

class SettingsDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tovi_shell_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
  PrivateBus bus;
};

TEST_F(SettingsDesktopTest, ShowInFilesDoesNotWaitForTheFileManager) {
  ASSERT_FALSE(bus.address().isEmpty());
  QDBusConnection server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fm"));
  FakeFileManager fileManager;
  ASSERT_TRUE(
      server.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  QStringList opened;
  {
    SystemSettingsDesktop desktop(
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("app")), [&](const QUrl& url) {
          opened << url.toLocalFile();
          return true;
        });
    desktop.showItem(QStringLiteral("/home/someone/.local/share/Tovi"));
    // Back at once: nothing answered yet, nothing opened in its place.
    EXPECT_TRUE(fileManager.shown.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(eventually([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown, QStringList{"file:///home/someone/.local/share/Tovi"});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(opened.isEmpty());

    // Without a file manager the folder opens once the bus says so.
    server.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    desktop.showItem(QStringLiteral("/home/someone/.local/share/Tovi"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(eventually([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{"/home/someone/.local/share/Tovi"});
  }
  server.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
  QDBusConnection::disconnectFromBus(QStringLiteral("app"));
}

}  // namespace
}  // namespace tovi::shell
