#include "tovi/shell/background_loops.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "tovi/log/log.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/pool.h"

namespace tovi::shell {
namespace {

using namespace std::chrono_literals;
const tovi::log::Category kRetentionLog{"RetentionJob"};
const tovi::log::Category kReminderLog{"ReminderLoop"};

// Cancellation reaches a pass as an exception of this kind, or a stop request seen in time.
bool isCancellation(const std::stop_source& stop) { return stop.stop_requested(); }

}  // namespace

struct RetentionJob::State {
  Pass pass;
  tovi::runtime::Clock* clock;
  std::stop_source stop;
};

RetentionJob::RetentionJob(Pass pass, tovi::runtime::Clock& clock)
    : state_(std::make_shared<State>()) {
  state_->pass = std::move(pass);
  state_->clock = &clock;
  auto loop = [state = state_]() -> asio::awaitable<void> {
    auto first = state->clock->sleepFor(120s, state->stop.get_token());
    if (!co_await std::move(first)) co_return;
    for (;;) {
      if (state->stop.stop_requested()) co_return;
      try {
        auto pass = state->pass(state->stop.get_token());
        co_await std::move(pass);
      } catch (const std::exception& e) {
        if (isCancellation(state->stop)) co_return;
        kRetentionLog.error(std::string("Retention failed: ") + e.what());
      }
      auto next = state->clock->sleepFor(3600s, state->stop.get_token());
      if (!co_await std::move(next)) co_return;
    }
  };
  asio::co_spawn(tovi::runtime::processPool().get_executor(), std::move(loop), asio::detached);
}

RetentionJob::~RetentionJob() = default;
void RetentionJob::cancel() { state_->stop.request_stop(); }

struct ReminderLoop::State {
  Calls calls;
  tovi::runtime::Clock* clock;
  std::stop_source stop;
};

QString ReminderLoop::identifier(std::int64_t reminderID, std::optional<std::int64_t> momentID) {
  return QStringLiteral("tovi.reminder.%1.%2").arg(reminderID).arg(momentID.value_or(0));
}

ReminderLoop::ReminderLoop(Calls calls, tovi::runtime::Clock& clock)
    : state_(std::make_shared<State>()) {
  state_->calls = std::move(calls);
  state_->clock = &clock;
  auto loop = [state = state_]() -> asio::awaitable<void> {
    for (;;) {
      if (state->stop.stop_requested()) co_return;
      try {
        auto asking = state->calls.dueReminders();
        const auto due = co_await std::move(asking);
        bool authorized = false;
        if (!due.empty()) {
          auto authorizing = state->calls.requestAuthorization();
          authorized = co_await std::move(authorizing);
          if (authorized)
            state->calls.health->resolve(tovi::health::Problem::remindersUnshown);
          else
            state->calls.health->report(
                tovi::health::Problem::remindersUnshown,
                std::to_string(due.size()) +
                    " due reminders wait: no notification service answers; tried again every "
                    "minute");
        }
        for (const auto& reminder : authorized ? due : std::vector<DueReminder>{}) {
          if (state->stop.stop_requested()) co_return;
          ReminderNotification request{identifier(reminder.id, reminder.momentID),
                                       QStringLiteral("A moment to return to"), reminder.note,
                                       reminder.dueAt};
          auto scheduling = state->calls.schedule(std::move(request));
          if (!co_await std::move(scheduling)) continue;
          auto completing = state->calls.completeReminder(reminder.id);
          co_await std::move(completing);
        }
      } catch (const std::exception& e) {
        if (state->stop.stop_requested()) co_return;
        kReminderLog.error(std::string("Delivering reminders failed: ") + e.what());
      }
      auto waiting = state->clock->sleepFor(60s, state->stop.get_token());
      if (!co_await std::move(waiting)) co_return;
    }
  };
  asio::co_spawn(tovi::runtime::processPool().get_executor(), std::move(loop), asio::detached);
}

ReminderLoop::~ReminderLoop() = default;
void ReminderLoop::cancel() { state_->stop.request_stop(); }

}  // namespace tovi::shell
