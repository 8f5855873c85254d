#include "tovi/shell/notification_clicks.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace tovi::shell {

NotificationClicks::NotificationClicks(Lookup lookup, Open open, asio::any_io_executor mainThread,
                                       QObject* parent)
    : QObject(parent),
      lookup_(std::move(lookup)),
      open_(std::move(open)),
      mainThread_(std::move(mainThread)) {}

bool NotificationClicks::listen(QDBusConnection bus) {
  return bus.connect(QStringLiteral("org.freedesktop.Notifications"),
                     QStringLiteral("/org/freedesktop/Notifications"),
                     QStringLiteral("org.freedesktop.Notifications"),
                     QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
}

std::optional<std::optional<std::int64_t>> NotificationClicks::momentOf(const QString& identifier) {
  const QStringList parts = identifier.split(QLatin1Char('.'));
  if (parts.size() != 4 || parts[0] != QLatin1String("tovi") ||
      parts[1] != QLatin1String("reminder")) {
    return std::nullopt;
  }
  bool reminderOk = false;
  bool momentOk = false;
  parts[2].toLongLong(&reminderOk);
  const std::int64_t moment = parts[3].toLongLong(&momentOk);
  if (!reminderOk || !momentOk || moment < 0) return std::nullopt;
  return moment == 0 ? std::optional<std::int64_t>() : std::optional<std::int64_t>(moment);
}

void NotificationClicks::actionInvoked(uint id, const QString& action) {
  if (action != QLatin1String("default")) return;
  asio::co_spawn(mainThread_, open(id), asio::detached);
}

asio::awaitable<void> NotificationClicks::open(std::uint32_t id) {
  QPointer<NotificationClicks> self(this);
  auto lookup = lookup_;
  auto finding = lookup(id);
  const auto identifier = co_await std::move(finding);
  if (!self || !identifier) co_return;
  if (const auto moment = momentOf(*identifier)) open_(*moment);
}

}  // namespace tovi::shell
