#pragma once
// The long-lived services the shell hands to its windows once the memory is open.
#include <QtCore/QString>

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>

namespace tovi::app {
class Engine;
}

namespace tovi::shell {

class AppEnvironment {
 public:
  // Opens the memory in `dataDirectory` away from the calling thread. Throws the engine's error.
  static asio::awaitable<std::shared_ptr<AppEnvironment>> open(QString dataDirectory,
                                                               std::optional<QString> dataDirectoryOverride);

  AppEnvironment(std::shared_ptr<tovi::app::Engine> engine, QString dataDirectory,
                 std::optional<QString> dataDirectoryOverride);

  const QString& dataDirectory() const { return dataDirectory_; }
  // The override the coding agents' server entries carry, or none.
  const std::optional<QString>& dataDirectoryOverride() const { return override_; }
  const std::shared_ptr<tovi::app::Engine>& engine() const { return engine_; }

  // Stops what records and lets the open segment reach the disk. Never fails.
  asio::awaitable<void> shutdown();

 private:
  std::shared_ptr<tovi::app::Engine> engine_;
  QString dataDirectory_;
  std::optional<QString> override_;
};

}  // namespace tovi::shell
