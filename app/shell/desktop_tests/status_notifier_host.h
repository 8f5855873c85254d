#pragma once
// What a panel's system tray does on the headless desktop's session bus: a stand-in
// StatusNotifier watcher that takes the items applications register, and the calls a tray makes
// on an item (its menu's rows, a choice of one, a click on the icon). Needs a QCoreApplication.
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <utility>

// The watcher a panel would run: it accepts items and says a host is there.
class StandInWatcher : public QObject {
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

 public Q_SLOTS:
  Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) { items_ << service; }
  Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}
};

namespace tovi::test {

// Runs the event loop until `done`, for at most `limit`.
inline bool waitWithEvents(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < limit.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct MenuItem {
  QString label;
  bool visible = true;
};

// A registered item: its bus name, object path and menu.
class TrayItem {
 public:
  // `registered` as the watcher received it: a bus name, or a bus name and an object path.
  TrayItem(QDBusConnection bus, const QString& registered) : bus_(std::move(bus)) {
    service_ = registered;
    path_ = QStringLiteral("/StatusNotifierItem");
    if (registered.contains(QLatin1Char('/'))) {
      path_ = registered.mid(registered.indexOf(QLatin1Char('/')));
      service_ = registered.left(registered.indexOf(QLatin1Char('/')));
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        service_, path_, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      menuPath_ =
          reply.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
  }

  const QString& menuPath() const { return menuPath_; }

  // Every row of the menu, by id (labels without their mnemonic marks).
  std::map<int, MenuItem> menu() {
    QList<int> ids;
    for (int id = 0; id < 64; ++id) ids << id;
    QDBusMessage call = QDBusMessage::createMethodCall(service_, menuPath_,
                                                       QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetGroupProperties"));
    call << QVariant::fromValue(ids)
         << QStringList{QStringLiteral("label"), QStringLiteral("visible")};
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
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

  // The id of the visible row with this label.
  std::optional<int> visibleRow(const QString& label) {
    for (const auto& [id, item] : menu())
      if (item.label == label && item.visible) return id;
    return std::nullopt;
  }

  // Chooses a row, as a click on it in the tray's menu does.
  void choose(int row) {
    QDBusMessage click = QDBusMessage::createMethodCall(
        service_, menuPath_, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
    click << row << QStringLiteral("clicked")
          << QVariant::fromValue(QDBusVariant(QVariant(QString()))) << static_cast<uint>(0);
    bus_.call(click, QDBus::Block, 5000);
  }

  // A click on the icon at a point of the screen.
  void activate(int x, int y) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service_, path_, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << x << y;
    bus_.call(call, QDBus::Block, 5000);
  }

 private:
  QDBusConnection bus_;
  QString service_;
  QString path_;
  QString menuPath_;
};

// The watcher on a connection of its own, registered while this lives, so nothing of it
// outlives the test.
class StandInTray {
 public:
  StandInTray()
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray"))) {
    registered_ = bus_.isConnected() &&
                  bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher_,
                                      QDBusConnection::ExportScriptableSlots |
                                          QDBusConnection::ExportAllProperties) &&
                  bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  }
  ~StandInTray() {
    bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tray"));
  }
  StandInTray(const StandInTray&) = delete;
  StandInTray& operator=(const StandInTray&) = delete;

  // Whether the watcher took the name on the bus.
  bool registered() const { return registered_; }
  // The first item registered since the start or the last forgetItems(), once one is.
  std::optional<TrayItem> waitForItem(std::chrono::milliseconds limit) {
    if (!waitWithEvents([&] { return !watcher_.items_.isEmpty(); }, limit)) return std::nullopt;
    return TrayItem(bus_, watcher_.items_.first());
  }
  // Drops the items registered so far (of applications that have quit).
  void forgetItems() { watcher_.items_.clear(); }

 private:
  QDBusConnection bus_;
  StandInWatcher watcher_;
  bool registered_ = false;
};

}  // namespace tovi::test
