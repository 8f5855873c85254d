// Clicking a reminder's notification opens its moment; other clicks and other programs'
// notifications open nothing.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <asio/io_context.hpp>
#include <map>
#include <vector>

#include "tovi/shell/notification_clicks.h"

namespace tovi::shell {
namespace {

// momentOf gives an optional of an optional: the outer is empty unless the identifier has exactly
// the reminder form with a numeric id and a non-negative frame, and a frame of 0 gives a reminder
// with no moment.
TEST(NotificationClicks, ReadsTheMomentFromTheIdentifier) {
  using Moment = std::optional<std::int64_t>;
  const struct {
    const char* identifier;
    std::optional<Moment> moment;
  } cases[] = {
      {"tovi.reminder.7.1234", Moment(1234)}, {"tovi.reminder.7.0", Moment()},
      {"tovi.reminder.7", std::nullopt},      {"tovi.reminder.x.12", std::nullopt},
      {"tovi.reminder.7.-3", std::nullopt},   {"other.reminder.7.12", std::nullopt},
      {"tovi.reminder.7.12.5", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NotificationClicks::momentOf(QString::fromUtf8(c.identifier)), c.moment)
        << c.identifier;
  }
}

TEST(NotificationClicks, TheDefaultActionOfTovisOwnNotificationOpensItsMoment) {
  asio::io_context io;
  const std::map<std::uint32_t, QString> shown{{4, QStringLiteral("tovi.reminder.2.88")},
                                               {5, QStringLiteral("tovi.reminder.3.0")}};
  std::vector<std::optional<std::int64_t>> opened;
  NotificationClicks clicks(
      [&](std::uint32_t id) -> asio::awaitable<std::optional<QString>> {
        const auto it = shown.find(id);
        co_return it == shown.end() ? std::nullopt : std::optional<QString>(it->second);
      },
      [&](std::optional<std::int64_t> moment) { opened.push_back(moment); }, io.get_executor());
  clicks.actionInvoked(4, QStringLiteral("default"));
  clicks.actionInvoked(4, QStringLiteral("snooze"));   // not the click
  clicks.actionInvoked(9, QStringLiteral("default"));  // another program's notification
  clicks.actionInvoked(5, QStringLiteral("default"));  // a reminder without a moment
  // The lookups are coroutines on io, so nothing opens until io runs; id 4 opens moment 88 and id
  // 5 opens with no moment, in call order.
  io.run();
  EXPECT_EQ(opened, (std::vector<std::optional<std::int64_t>>{88, std::nullopt}));
}

}  // namespace
}  // namespace tovi::shell
