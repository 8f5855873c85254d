// Records the desktop into a data directory until it is killed: the recorder over the real
// engine, as the application runs it, for the crash test.
#include <QtCore/QString>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <cstdio>
#include <thread>

#include "tovi/live/engine_adapter.h"
#include "tovi/live/live_engine.h"
#include "tovi/recording/recorder_factory.h"
#include "tovi/runtime/pool.h"

int main(int argc, char** argv) {
  using namespace tovi;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA_DIRECTORY\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  auto open = asio::co_spawn(runtime::processPool(),
                             live::LiveEngine::open(dir, dir + QStringLiteral("/Tovi.conf")),
                             asio::use_future);
  const auto engine = open.get();
  auto adapter = std::make_shared<live::EngineAdapter>(engine->engine());
  live::RecorderConfiguration configuration;
  configuration.compression = live::Compression::faster;
  auto recorder = recording::desktopRecorderFactory()(dir, adapter, configuration);
  asio::co_spawn(runtime::processPool(), recorder->start(), asio::use_future).get();
  std::puts("recording");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
