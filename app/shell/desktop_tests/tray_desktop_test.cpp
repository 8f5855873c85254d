// The tray icon as a StatusNotifier host sees it: a stand-in watcher on the desktop's session bus
// takes Tovi's item, reads its menu and chooses "Pause for an Hour", after which the menu offers
// "Resume Recording".
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "tovi/desktop/desktop.h"
#include "tovi_test_util.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The watcher a panel would run: it accepts items and says a host is there.
class FakeWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return items_; }
  QStringList items_;
  QString lastSender;

 public Q_SLOTS:
  Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) { items_ << service; }
  Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}
};

namespace {

using tovi::test::readFile;

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

struct MenuItem {
  QString label;
  bool visible = true;
};

// Every item of a dbusmenu, by id (labels without their mnemonic marks).
std::map<int, MenuItem> menuItems(QDBusConnection& bus, const QString& service,
                                  const QString& path) {
  QList<int> ids;
  for (int id = 0; id < 64; ++id) ids << id;
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                     QStringLiteral("GetGroupProperties"));
  call << QVariant::fromValue(ids)
       << QStringList{QStringLiteral("label"), QStringLiteral("visible")};
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  std::map<int, MenuItem> items;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return items;
  const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    int id = 0;
    QVariantMap properties;
    arg.beginStructure();
    arg >> id >> properties;
    arg.endStructure();
    MenuItem item;
    item.label = properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_'));
    item.visible = properties.value(QStringLiteral("visible"), true).toBool();
    items[id] = item;
  }
  arg.endArray();
  return items;
}

std::optional<int> visibleItem(const std::map<int, MenuItem>& items, const QString& label) {
  for (const auto& [id, item] : items) {
    if (item.label == label && item.visible) return id;
  }
  return std::nullopt;
}

TEST(Tray, OffersPauseAndThenResume) {
  tovi::desktop::Desktop desktop;
  const fs::path home = fs::path(desktop.scratch()) / "home";
  fs::create_directories(home / "config" / "Tovi");
  std::ofstream(home / "config" / "Tovi" / "Tovi.conf") << "[General]\nonboardingCompleted=true\n";
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("TOVI_DATA_DIR", (home / "memory").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  int argc = 1;
  char name[] = "tray-test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  // A connection of its own, closed at the end, so nothing of it outlives the test.
  QDBusConnection bus =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-test"));
  struct Closing {
    ~Closing() { QDBusConnection::disconnectFromBus(QStringLiteral("tray-test")); }
  } closing;
  ASSERT_TRUE(bus.isConnected());
  FakeWatcher watcher;
  ASSERT_TRUE(bus.registerObject(
      QStringLiteral("/StatusNotifierWatcher"), &watcher,
      QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties));
  ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

  const fs::path log = home / "tray.log";
  auto tovi = desktop.spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  ASSERT_TRUE(waitFor([&] { return !watcher.items_.isEmpty(); }, 60s)) << readFile(log);
  // The item is named by its service (a well-known name or the connection's unique name).
  QString service = watcher.items_.first();
  QString itemPath = QStringLiteral("/StatusNotifierItem");
  if (service.contains(QLatin1Char('/'))) {
    itemPath = service.mid(service.indexOf(QLatin1Char('/')));
    service = service.left(service.indexOf(QLatin1Char('/')));
  }
  QDBusMessage get = QDBusMessage::createMethodCall(
      service, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
  const QDBusMessage menuReply = bus.call(get, QDBus::Block, 5000);
  QString menuPath;
  if (menuReply.type() == QDBusMessage::ReplyMessage && !menuReply.arguments().isEmpty()) {
    menuPath = menuReply.arguments()
                   .first()
                   .value<QDBusVariant>()
                   .variant()
                   .value<QDBusObjectPath>()
                   .path();
  }
  ASSERT_FALSE(menuPath.isEmpty()) << readFile(log);

  std::optional<int> pause;
  ASSERT_TRUE(waitFor(
      [&] {
        // The rows are enabled once the memory is open and recording.
        pause = visibleItem(menuItems(bus, service, menuPath), QStringLiteral("Pause for an Hour"));
        return pause && readFile(log).find("Engine opened at") != std::string::npos;
      },
      60s))
      << readFile(log);
  EXPECT_FALSE(visibleItem(menuItems(bus, service, menuPath), QStringLiteral("Resume Recording")));
  EXPECT_TRUE(visibleItem(menuItems(bus, service, menuPath), QStringLiteral("Quit Tovi")));

  std::optional<int> resume;
  ASSERT_TRUE(waitFor(
      [&] {
        QDBusMessage click = QDBusMessage::createMethodCall(
            service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        click << *pause << QStringLiteral("clicked")
              << QVariant::fromValue(QDBusVariant(QVariant(QString()))) << static_cast<uint>(0);
        bus.call(click, QDBus::Block, 5000);
        waitFor([&] { return false; }, 1s);
        resume = visibleItem(menuItems(bus, service, menuPath), QStringLiteral("Resume Recording"));
        return resume.has_value();
      },
      60s))
      << readFile(log);
  EXPECT_FALSE(visibleItem(menuItems(bus, service, menuPath), QStringLiteral("Pause for an Hour")));

  tovi.signal(SIGTERM);
  EXPECT_NE(tovi.wait(30s), -1);
  bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

}  // namespace

#include "tray_desktop_test.moc"
