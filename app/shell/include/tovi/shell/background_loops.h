#pragma once
// The shell's two background loops: retention passes (first 120 s after start, then 3600 s after
// each pass ends) and reminder delivery (at once, then every 60 s). Each runs on the pool until
// cancelled; cancelling is silent.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>
#include "tovi/health/recording_health.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace tovi::runtime {
class Clock;
}

namespace tovi::shell {

class RetentionJob {
 public:
  using Pass = std::function<asio::awaitable<void>(std::stop_token)>;
  RetentionJob(Pass pass, tovi::runtime::Clock& clock);
  ~RetentionJob();
  void cancel();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A due reminder, and where the loop hands it.
struct DueReminder {
  std::int64_t id = 0;
  std::optional<std::int64_t> momentID;
  QDateTime dueAt;
  QString note;
};

struct ReminderNotification {
  QString identifier;  // "tovi.reminder.<id>.<frame id or 0>"
  QString title;
  QString body;
  QDateTime date;
};

class ReminderLoop {
 public:
  struct Calls {
    std::function<asio::awaitable<std::vector<DueReminder>>()> dueReminders;
    std::function<asio::awaitable<void>(std::int64_t)> completeReminder;
    std::function<asio::awaitable<bool>()> requestAuthorization;
    std::function<asio::awaitable<bool>(ReminderNotification)> schedule;
    // Where due reminders that no notification service can show are reported (they stay due).
    tovi::health::RecordingHealth* health = &tovi::health::RecordingHealth::shared();
  };
  ReminderLoop(Calls calls, tovi::runtime::Clock& clock);
  ~ReminderLoop();
  void cancel();

  static QString identifier(std::int64_t reminderID, std::optional<std::int64_t> momentID);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tovi::shell
