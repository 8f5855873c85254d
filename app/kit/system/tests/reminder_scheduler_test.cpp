// Reminder notifications against a notification service double on a private session bus.
#include "tovi/system/reminder_scheduler.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusVirtualObject>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "tovi/runtime/pool.h"

namespace tovi::system {
namespace {

// Runs the coroutine to completion on the process pool and blocks the calling thread on the
// future; an exception thrown inside the coroutine is rethrown here by get().
template <class T>
T run(asio::awaitable<T> op) {
  return asio::co_spawn(runtime::processPool(), std::move(op), asio::use_future).get();
}

// A session bus of the test's own.
class PrivateBus {
 public:
  // Starts a session-configured dbus-daemon that prints its address on stdout, and takes the first
  // line as the address; if the daemon does not start or print within ten seconds each, address_
  // stays empty, which every test asserts against first.
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted(10000) && daemon_.waitForReadyRead(10000)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    // Killing and then waiting reaps the daemon before the QProcess is destroyed.
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  const QString& address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

// The parts of one Notify call the tests look at; a replacesId of 0 asks for a new notification.
struct Notification {
  uint replacesId = 0;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
};

// The desktop's notification service, as far as the scheduler uses it.
class FakeNotifications final : public QDBusVirtualObject {
 public:
  // Public so a test can add a capability between calls; GetCapabilities answers with the list as
  // it stands at that moment.
  QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};

  // No introspection data: calls are told apart by member name alone.
  QString introspect(const QString&) const override { return {}; }
  // The mutex guards the recorded calls, which notified() and closed() read from the test's
  // thread; returning false leaves any other member unhandled.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QMutexLocker lock(&mutex_);
    const QString member = message.member();
    if (member == QStringLiteral("GetCapabilities")) {
      connection.send(message.createReply(QVariant(capabilities)));
    } else if (member == QStringLiteral("Notify")) {
      // Notify's arguments by position: 1 replaces id, 3 summary, 4 body, 5 actions, 6 hints; 0
      // and 2 (application name and icon) are not recorded.
      const auto args = message.arguments();
      Notification n;
      n.replacesId = args.value(1).toUInt();
      n.summary = args.value(3).toString();
      n.body = args.value(4).toString();
      n.actions = args.value(5).toStringList();
      // Hints arrive as a D-Bus a{sv} argument, so they are demarshalled with qdbus_cast.
      n.hints = qdbus_cast<QVariantMap>(args.value(6));
      notified_.push_back(n);
      // New ids count up from 1 per fake, so the first notification gets 1; a replacing call gets
      // back the id it named, which is what the first test checks.
      const uint id = n.replacesId ? n.replacesId : ++lastId_;
      connection.send(message.createReply(QVariant(id)));
    } else if (member == QStringLiteral("CloseNotification")) {
      closed_.push_back(message.arguments().value(0).toUInt());
      connection.send(message.createReply());
    } else {
      return false;
    }
    return true;
  }
  // Copies are returned under the lock, so the test inspects a snapshot while calls may still
  // arrive.
  std::vector<Notification> notified() {
    QMutexLocker lock(&mutex_);
    return notified_;
  }
  std::vector<uint> closed() {
    QMutexLocker lock(&mutex_);
    return closed_;
  }

 private:
  QMutex mutex_;
  uint lastId_ = 0;
  std::vector<Notification> notified_;
  std::vector<uint> closed_;
};

// The service double on its own connection, answering from a thread of its own.
class NotificationServer {
 public:
  // The fake is moved onto the started thread before it is registered, so the bus reaches it there
  // from the start.
  explicit NotificationServer(const QString& address)
      : bus_(QDBusConnection::connectToBus(address, "server")) {
    thread_.start();
    fake_.moveToThread(&thread_);
    bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake_);
    bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  ~NotificationServer() {
    // Name and object go first so no call reaches the fake once its thread stops; it is moved back
    // before destruction, and dropping the "server" connection lets the next test connect under
    // that name again.
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    thread_.quit();
    thread_.wait();
    fake_.moveToThread(QThread::currentThread());
    QDBusConnection::disconnectFromBus("server");
  }
  FakeNotifications& fake() { return fake_; }

 private:
  // Members are destroyed in reverse order, so fake_ goes before thread_, both after the
  // destructor has stopped the thread.
  QDBusConnection bus_;
  QThread thread_;
  FakeNotifications fake_;
};

// Identifier and title are fixed, so a second reminder replaces the first; a due time a minute ago
// makes every reminder due at once.
ReminderRequest reminder(QString note, std::optional<QString> image = std::nullopt) {
  return ReminderRequest{QStringLiteral("tovi.reminder.12.3456"),
                         QStringLiteral("A moment to return to"), std::move(note),
                         QDateTime::currentDateTimeUtc().addSecs(-60), std::move(image)};
}

class ReminderSchedulerTest : public ::testing::Test {
 protected:
  // One QCoreApplication for the suite, made only when none exists; argc and argv are static
  // because the application keeps references to them.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "tovi_system_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
  }
  // gtest builds a fixture per test, so each test gets a fresh daemon and bus.
  PrivateBus bus_;
  static inline QCoreApplication* app_ = nullptr;
};

TEST_F(ReminderSchedulerTest, ADueReminderIsShownOnceAndThenDone) {
  ASSERT_FALSE(bus_.address().isEmpty());
  NotificationServer server(bus_.address());
  ReminderScheduler scheduler(bus_.address());
  EXPECT_TRUE(run(scheduler.requestAuthorization()));
  EXPECT_TRUE(run(scheduler.schedule(
      reminder(QStringLiteral("look again"), QStringLiteral("/nonexistent.png")))));
  const auto shown = server.fake().notified();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, QStringLiteral("A moment to return to"));
  EXPECT_EQ(shown[0].body, QStringLiteral("look again"));
  EXPECT_EQ(shown[0].actions.value(0), QStringLiteral("default"));
  EXPECT_EQ(shown[0].replacesId, 0u);
  EXPECT_FALSE(
      shown[0].hints.contains(QStringLiteral("image-path")));  // unreadable: shown without it
  // Notification id 1, the first the fake handed out, leads back to the reminder's identifier.
  EXPECT_EQ(run(scheduler.identifier(1)), QStringLiteral("tovi.reminder.12.3456"));

  // Shown again under the same identifier, it replaces the first; cancelling closes it.
  EXPECT_TRUE(run(scheduler.schedule(reminder(QStringLiteral("again")))));
  EXPECT_EQ(server.fake().notified().back().replacesId, 1u);
  run(scheduler.cancel(QStringLiteral("tovi.reminder.12.3456")));
  EXPECT_EQ(server.fake().closed(), (std::vector<uint>{1}));
}

TEST_F(ReminderSchedulerTest, WithoutAServiceTheReminderStaysDue) {
  ASSERT_FALSE(bus_.address().isEmpty());
  ReminderScheduler scheduler(bus_.address());
  // No service is registered on this bus, so both calls report false.
  EXPECT_FALSE(run(scheduler.requestAuthorization()));
  EXPECT_FALSE(run(scheduler.schedule(reminder(QStringLiteral("note")))));
}

TEST_F(ReminderSchedulerTest, MarkupIsEscapedForAServiceThatReadsIt) {
  ASSERT_FALSE(bus_.address().isEmpty());
  NotificationServer server(bus_.address());
  ReminderScheduler scheduler(bus_.address());
  // The first reminder is sent before body-markup is advertised and arrives verbatim; the second,
  // sent after, must arrive with <, > and & escaped, so capabilities have to be asked again at
  // scheduling.
  run(scheduler.schedule(reminder(QStringLiteral("<b>&"))));
  server.fake().capabilities << QStringLiteral("body-markup");
  run(scheduler.schedule(reminder(QStringLiteral("<b>&"))));
  const auto shown = server.fake().notified();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].body, QStringLiteral("<b>&"));
  EXPECT_EQ(shown[1].body, QStringLiteral("&lt;b&gt;&amp;"));
}

}  // namespace
}  // namespace tovi::system
