#pragma once
// A click on a reminder's notification: the notification service's ActionInvoked signal for
// the "default" action of one of Tovi's notifications opens the reminder's moment (or, for a
// reminder without one, the timeline). Main thread.
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <optional>

namespace tovi::shell {

class NotificationClicks : public QObject {
  Q_OBJECT

 public:
  // The identifier Tovi gave the notification the service knows by this id; none for another's.
  using Lookup = std::function<asio::awaitable<std::optional<QString>>(std::uint32_t id)>;
  // Opens a moment by its id; none: the reminder has no moment.
  using Open = std::function<void(std::optional<std::int64_t> momentID)>;

  NotificationClicks(Lookup lookup, Open open, asio::any_io_executor mainThread,
                     QObject* parent = nullptr);
  // Listens on `bus`; false when the bus refused the match.
  bool listen(QDBusConnection bus);

  // "tovi.reminder.<reminder>.<moment>": the moment's id, none for 0; nothing for other texts.
  static std::optional<std::optional<std::int64_t>> momentOf(const QString& identifier);

 public Q_SLOTS:
  void actionInvoked(uint id, const QString& action);

 private:
  asio::awaitable<void> open(std::uint32_t id);

  Lookup lookup_;
  Open open_;
  asio::any_io_executor mainThread_;
};

}  // namespace tovi::shell
