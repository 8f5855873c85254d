/*
 * Keeps one copy of the app per user and locks its data folder. claim first tries to own a D-Bus
 * name and, failing that, asks the owner to activate. With no session bus it falls back to a lock
 * file plus a local socket. Either way it returns nothing when this copy is first, or else the
 * other copy's executable path. The first copy emits activated whenever another copy knocks.
 */
#include "tovi/shell/single_instance.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <unistd.h>

#include "tovi/log/log.h"

namespace tovi::shell {
namespace {

const tovi::log::Category kLog{"AppLifecycle"};

// Resolves /proc/<pid>/exe; an unreadable link gives the generic text.
QString executableOf(uint pid) {
  const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
  return exe.isEmpty() ? QStringLiteral("another path") : exe;
}

// Named by user id so copies run by different users never meet.
QString localName() { return QStringLiteral("app.tovi.Tovi-%1").arg(getuid()); }

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}
SingleInstance::~SingleInstance() = default;

std::optional<QString> SingleInstance::claim() {
  bool busAvailable = false;
  auto other = claimOnBus(busAvailable);
  // Once the bus is connected its result stands; the lock file is used only when there is no bus.
  if (busAvailable) return other;
  return claimLocally();
}

std::optional<QString> SingleInstance::claimOnBus(bool& busAvailable) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  busAvailable = bus.isConnected();
  if (!busAvailable) return std::nullopt;
  auto* iface = bus.interface();
  // Fails at once if the name is taken, rather than waiting in the queue or taking the name over.
  const auto reply = iface->registerService(kBusName, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
    bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    return std::nullopt;
  }
  // Another copy owns the name: find where it runs from, and bring it forward.
  const auto pid = iface->servicePid(kBusName);
  const QString where = pid.isValid() ? executableOf(pid.value()) : QStringLiteral("another path");
  auto call = QDBusMessage::createMethodCall(kBusName, kObjectPath, "org.freedesktop.Application",
                                             "Activate");
  call << QVariantMap{};
  // The reply is ignored, and the call waits at most 1.5 s so a hung owner cannot stall startup.
  bus.call(call, QDBus::Block, 1500);
  return where;
}

std::optional<QString> SingleInstance::claimLocally() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  lock_ = std::make_unique<QLockFile>(
      QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(localName() + ".lock"));
  lock_->setStaleLockTime(0);
  // tryLock(0) returns at once instead of waiting for the holder to let go.
  if (!lock_->tryLock(0)) {
    qint64 pid = 0;
    QString host, app;
    lock_->getLockInfo(&pid, &host, &app);
    QLocalSocket socket;
    socket.connectToServer(localName());
    if (socket.waitForConnected(1000)) {
      socket.write("activate\n");
      socket.waitForBytesWritten(1000);
    }
    return pid > 0 ? executableOf(static_cast<uint>(pid)) : QStringLiteral("another path");
  }
  // Holding the lock, this copy clears any socket name left behind before listening on it.
  QLocalServer::removeServer(localName());
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(localName()))
    kLog.error("Cannot listen for other copies: " + server_->errorString().toStdString());
  connect(server_, &QLocalServer::newConnection, this, [this] {
    // Any bytes on a connection count as an activation; the text itself is discarded.
    while (auto* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        socket->readAll();
        socket->deleteLater();
        Q_EMIT activated();
      });
    }
  });
  return std::nullopt;
}

void SingleInstance::Activate(const QVariantMap&) { Q_EMIT activated(); }
void SingleInstance::Open(const QStringList&, const QVariantMap&) { Q_EMIT activated(); }
void SingleInstance::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
  Q_EMIT activated();
}

// Creates dir, then takes .tovi.lock in it without waiting. On failure error_ gets a message
// matching the lock error and no lock is kept.
bool DataDirectoryLock::acquire(const QString& dir) {
  if (!QDir().mkpath(dir)) {
    error_ = QStringLiteral("Cannot create the folder %1.").arg(dir);
    return false;
  }
  lock_ = std::make_unique<QLockFile>(QDir(dir).filePath(".tovi.lock"));
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return true;
  switch (lock_->error()) {
    case QLockFile::LockFailedError: {
      qint64 pid = 0;
      QString host, app;
      lock_->getLockInfo(&pid, &host, &app);
      error_ = QStringLiteral("Another copy of Tovi (process %1) is using the memory in %2.")
                   .arg(pid)
                   .arg(dir);
      break;
    }
    case QLockFile::PermissionError:
      error_ = QStringLiteral("The folder %1 cannot be written.").arg(dir);
      break;
    default: error_ = QStringLiteral("The memory in %1 cannot be locked.").arg(dir);
  }
  lock_.reset();
  return false;
}

}  // namespace tovi::shell
