#pragma once
// Reminder notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <optional>

#include "tovi/runtime/actor.h"

namespace tovi::system {

struct ReminderRequest {
  QString identifier;  // "tovi.reminder.<id>.<frame id>"
  QString title;
  QString body;
  QDateTime date;                    // when it is due; the service shows it at once
  std::optional<QString> imagePath;  // a picture to show with it
  friend bool operator==(const ReminderRequest&, const ReminderRequest&) = default;
};

class ReminderScheduler : public runtime::Actor {
 public:
  // On the session bus, or on the bus at `busAddress` (tests run a private one).
  explicit ReminderScheduler(std::optional<QString> busAddress = std::nullopt);
  ~ReminderScheduler();

  // True when a notification service answers on the bus.
  asio::awaitable<bool> requestAuthorization();
  // Shows the reminder now (the service has no timed delivery); true once the service returned
  // the notification's id. An identifier already shown replaces its notification.
  asio::awaitable<bool> schedule(ReminderRequest request);
  // Closes the notification shown for the identifier, if any.
  asio::awaitable<void> cancel(QString identifier);
  // The identifier of a notification the service knows by `id` (for its "default" action).
  asio::awaitable<std::optional<QString>> identifier(std::uint32_t id);

  // "&", "<" and ">" as entities, for a service that reads markup in bodies.
  static QString escapeMarkup(const QString& text);

 private:
  asio::awaitable<bool> doRequestAuthorization();
  asio::awaitable<bool> doSchedule(ReminderRequest request);
  asio::awaitable<void> doCancel(QString identifier);
  asio::awaitable<std::optional<QString>> doIdentifier(std::uint32_t id);
  std::optional<QStringList> capabilities();

  QString connectionName_;
  bool privateBus_ = false;
  QHash<QString, std::uint32_t> shown_;  // identifier -> the service's id, on the strand
};

}  // namespace tovi::system
