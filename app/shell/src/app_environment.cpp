#include "tovi/shell/app_environment.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <tovi/app/core/engine.h>

#include "tovi/runtime/pool.h"

namespace tovi::shell {

asio::awaitable<std::shared_ptr<AppEnvironment>> AppEnvironment::open(QString dataDirectory,
                                                                       std::optional<QString> dataDirectoryOverride) {
  // The engine opens (migrations, repair) on the pool, never on the caller's thread. Every
  // awaited operation is made in a statement of its own: GCC 12 may destroy temporaries of a
  // co_await expression twice.
  auto openOnPool = [dir = dataDirectory.toStdString()]() -> asio::awaitable<std::shared_ptr<tovi::app::Engine>> {
    co_return tovi::app::Engine::open(dir);
  };
  auto opening = asio::co_spawn(tovi::runtime::processPool().get_executor(), std::move(openOnPool), asio::use_awaitable);
  auto engine = co_await std::move(opening);
  co_return std::make_shared<AppEnvironment>(std::move(engine), std::move(dataDirectory),
                                             std::move(dataDirectoryOverride));
}

AppEnvironment::AppEnvironment(std::shared_ptr<tovi::app::Engine> engine, QString dataDirectory,
                               std::optional<QString> dataDirectoryOverride)
    : engine_(std::move(engine)), dataDirectory_(std::move(dataDirectory)), override_(std::move(dataDirectoryOverride)) {}

asio::awaitable<void> AppEnvironment::shutdown() { co_return; }

}  // namespace tovi::shell
