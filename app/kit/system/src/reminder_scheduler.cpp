/*
 * Sends reminders to the desktop notification service over D-Bus, on the session bus or on a
 * connection opened by name to a given bus address. Each public method runs its do* counterpart
 * through onStrand, so shown_, which maps identifiers to the ids the service returned, is used
 * only there. capabilities doubles as the liveness check: authorization and scheduling both treat
 * a missing reply as no service. Every bus call blocks for up to kTimeoutMs.
 */
#include "tovi/system/reminder_scheduler.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include "tovi/log/log.h"

namespace tovi::system {

namespace {
const log::Category reminderLog{"ReminderScheduler"};
}  // namespace

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr int kTimeoutMs = 5000;

QDBusMessage methodCall(const char* method) {
  return QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                        QLatin1String(kInterface), QLatin1String(method));
}

}  // namespace

ReminderScheduler::ReminderScheduler(std::optional<QString> busAddress) {
  if (busAddress) {
    connectionName_ =
        QStringLiteral("tovi-reminders-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The result is not checked here. A failed connection shows up later as isConnected being
    // false in capabilities.
    QDBusConnection::connectToBus(*busAddress, connectionName_);
    privateBus_ = true;
  }
}

ReminderScheduler::~ReminderScheduler() {
  // Only the private connection is closed; the session bus is left open.
  if (privateBus_) QDBusConnection::disconnectFromBus(connectionName_);
}

QString ReminderScheduler::escapeMarkup(const QString& text) {
  QString out;
  // Reserves for the common case of nothing to escape; each entity grows the string beyond that.
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('&'))
      out += QStringLiteral("&amp;");
    else if (c == QLatin1Char('<'))
      out += QStringLiteral("&lt;");
    else if (c == QLatin1Char('>'))
      out += QStringLiteral("&gt;");
    else
      out += c;
  }
  return out;
}

std::optional<QStringList> ReminderScheduler::capabilities() {
  QDBusConnection bus =
      privateBus_ ? QDBusConnection(connectionName_) : QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  // Blocks for up to 5000 ms; an error reply or an empty reply both read as no service.
  const QDBusMessage reply = bus.call(methodCall("GetCapabilities"), QDBus::Block, kTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  return reply.arguments().first().toStringList();
}

asio::awaitable<bool> ReminderScheduler::requestAuthorization() {
  return onStrand(doRequestAuthorization());
}

asio::awaitable<bool> ReminderScheduler::doRequestAuthorization() {
  co_return capabilities().has_value();
}

asio::awaitable<bool> ReminderScheduler::schedule(ReminderRequest request) {
  return onStrand(doSchedule(std::move(request)));
}

asio::awaitable<bool> ReminderScheduler::doSchedule(ReminderRequest request) {
  const auto caps = capabilities();
  if (!caps) {
    reminderLog.error("Scheduling " + request.identifier.toStdString() +
                      " failed: no notification service answers");
    co_return false;
  }
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("app.tovi.Tovi"));
  hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  if (request.imagePath) {
    const QFileInfo picture(*request.imagePath);
    // An unreadable picture is logged, and the notification still goes out without it.
    if (picture.isFile() && picture.isReadable()) {
      hints.insert(QStringLiteral("image-path"),
                   QUrl::fromLocalFile(picture.absoluteFilePath()).toString());
    } else {
      reminderLog.error("Attachment failed: cannot read " + request.imagePath->toStdString());
    }
  }
  const QString body =
      caps->contains(QStringLiteral("body-markup")) ? escapeMarkup(request.body) : request.body;
  QDBusMessage call = methodCall("Notify");
  // Notify arguments in order: app name, replaces_id (0 for a new notification, else the stored id
  // it replaces), icon, summary, body, actions as key/label pairs, hints, and an expiry of -1,
  // which leaves it to the service.
  call << QStringLiteral("Tovi") << static_cast<uint>(shown_.value(request.identifier, 0))
       << QStringLiteral("app.tovi.Tovi") << request.title << body
       << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << -1;
  QDBusConnection bus =
      privateBus_ ? QDBusConnection(connectionName_) : QDBusConnection::sessionBus();
  const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    reminderLog.error("Scheduling " + request.identifier.toStdString() +
                      " failed: " + reply.errorMessage().toStdString());
    co_return false;
  }
  // Stores the service's id, overwriting any earlier one for the identifier, so the next schedule
  // replaces that notification.
  shown_.insert(request.identifier, reply.arguments().first().toUInt());
  co_return true;
}

asio::awaitable<void> ReminderScheduler::cancel(QString identifier) {
  return onStrand(doCancel(std::move(identifier)));
}

asio::awaitable<void> ReminderScheduler::doCancel(QString identifier) {
  const auto it = shown_.find(identifier);
  if (it == shown_.end()) co_return;
  QDBusMessage call = methodCall("CloseNotification");
  call << static_cast<uint>(it.value());
  // Erased before the call, so the id is forgotten even if closing fails or times out.
  shown_.erase(it);
  QDBusConnection bus =
      privateBus_ ? QDBusConnection(connectionName_) : QDBusConnection::sessionBus();
  bus.call(call, QDBus::Block, kTimeoutMs);
}

asio::awaitable<std::optional<QString>> ReminderScheduler::identifier(std::uint32_t id) {
  return onStrand(doIdentifier(id));
}

asio::awaitable<std::optional<QString>> ReminderScheduler::doIdentifier(std::uint32_t id) {
  // Linear search that returns the first identifier whose stored id matches.
  for (auto it = shown_.cbegin(); it != shown_.cend(); ++it) {
    if (it.value() == id) co_return it.key();
  }
  co_return std::nullopt;
}

}  // namespace tovi::system
