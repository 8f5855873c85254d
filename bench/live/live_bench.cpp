// image(for:maxPixelSize:) at the search card's 720 and the moment screen's 1800 pixels, once
// the picture is in the service's cache (target: at most 2 ms a request).
#include <benchmark/benchmark.h>
#include <tovi/app/core/engine.h>

#include <QtCore/QDateTime>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <cstdlib>
#include <filesystem>

#include "tovi/live/engine_adapter.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/runtime/pool.h"

namespace {

using namespace tovi;

// Blocks the calling thread on a future until the coroutine finishes on the process pool, so each
// timed request includes the hop onto the pool and back.
template <class T>
T run(asio::awaitable<T> op) {
  return asio::co_spawn(runtime::processPool(), std::move(op), asio::use_future).get();
}

// Decodes nothing: answers a picture of the size asked, as a segment read at that size would.
class SizedFrames final : public live::FrameSource {
 public:
  // Path and time are ignored; height is 10/16 of the asked size, e.g. 720 gives 720x450, 2880
  // bytes a row, 1,296,000 bytes in all.
  asio::awaitable<model::MemoryImage> image(QString, std::int64_t,
                                            std::int64_t maxPixelSize) override {
    model::MemoryImage image;
    image.width = static_cast<int>(maxPixelSize);
    image.height = static_cast<int>(maxPixelSize * 10 / 16);
    image.bytesPerLine = image.width * 4;
    image.pixels = QByteArray(static_cast<qsizetype>(image.bytesPerLine) * image.height, 0x30);
    co_return image;
  }
  // Holds nothing, so there is nothing to drop.
  asio::awaitable<void> invalidate() override { co_return; }
};

// One scratch memory holding a single recorded frame, whose id every image request asks for.
struct Memory {
  std::filesystem::path dir;
  std::shared_ptr<live::LiveMemoryService> service;
  std::int64_t frame = 0;

  Memory() {
    char pattern[] = "/tmp/tovi-bench-live-XXXXXX";
    dir = ::mkdtemp(pattern);
    auto engine = app::Engine::open(dir.string());
    live::EngineAdapter adapter(engine);
    const live::WallTime now(std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch()));
    // Records one frame in a 2560x1600 segment and keeps its id in `frame`.
    const auto segment =
        adapter.beginSegment(QStringLiteral("segments/bench.mp4"), now, 2560, 1600);
    live::RecordedFrame f;
    f.capturedAt = now;
    f.segmentID = segment;
    f.bundleID = QStringLiteral("org.example.editor");
    f.appName = QStringLiteral("Editor");
    frame = adapter.recordFrame(f);
    live::LiveMemoryService::Parts parts;
    parts.frames = std::make_shared<SizedFrames>();
    parts.timeZoneId = [] { return QStringLiteral("UTC"); };
    service = std::make_shared<live::LiveMemoryService>(
        std::make_shared<live::LiveEngine>(engine), QString::fromStdString(dir.string()), parts);
  }
  // The service is released first, then the directory it was opened on is removed.
  ~Memory() {
    service.reset();
    std::filesystem::remove_all(dir);
  }
};

// Function-local static: built on the first benchmark call, shared by both sizes, destroyed at
// exit.
Memory& memory() {
  static Memory m;
  return m;
}

void ImageFromCache(benchmark::State& state) {
  auto& m = memory();
  const std::int64_t size = state.range(0);
  // Untimed first call: puts this size's picture into the cache, so the loop times only cached
  // answers.
  run(m.service->image(m.frame, size));  // fills the cache
  for (auto _ : state) {
    model::MemoryImage image = run(m.service->image(m.frame, size));
    benchmark::DoNotOptimize(image);
  }
}
// Each Arg becomes state.range(0), the maxPixelSize asked for.
BENCHMARK(ImageFromCache)->Arg(720)->Arg(1800)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
