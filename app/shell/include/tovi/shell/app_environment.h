#pragma once
// The long-lived services the shell hands to its windows once the memory is open: the memory
// service, the coding-agent installer, the permissions and the reminder scheduler.
#include <QtCore/QString>

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>

namespace tovi::live {
class LiveMemoryService;
}
namespace tovi::agents {
class AgentClientInstaller;
}
namespace tovi::context {
class Permissions;
}
namespace tovi::system {
class ReminderScheduler;
}

namespace tovi::shell {

class AppEnvironment {
 public:
  // Opens the memory in `dataDirectory` away from the calling thread and builds the services
  // around it. Throws the engine's error; nothing is left open then.
  static asio::awaitable<std::shared_ptr<AppEnvironment>> open(
      QString dataDirectory, std::optional<QString> dataDirectoryOverride);

  AppEnvironment(std::shared_ptr<tovi::live::LiveMemoryService> service, QString dataDirectory,
                 std::optional<QString> dataDirectoryOverride);
  ~AppEnvironment();

  const QString& dataDirectory() const { return dataDirectory_; }
  // The override the coding agents' server entries carry, or none.
  const std::optional<QString>& dataDirectoryOverride() const { return override_; }
  const std::shared_ptr<tovi::live::LiveMemoryService>& service() const { return service_; }
  const std::shared_ptr<tovi::agents::AgentClientInstaller>& agents() const { return agents_; }
  const std::shared_ptr<tovi::context::Permissions>& permissions() const { return permissions_; }
  const std::shared_ptr<tovi::system::ReminderScheduler>& reminders() const { return reminders_; }

 private:
  std::shared_ptr<tovi::context::Permissions> permissions_;
  std::shared_ptr<tovi::system::ReminderScheduler> reminders_;
  std::shared_ptr<tovi::live::LiveMemoryService> service_;
  std::shared_ptr<tovi::agents::AgentClientInstaller> agents_;
  QString dataDirectory_;
  std::optional<QString> override_;
};

}  // namespace tovi::shell
