// One engine object used from several threads at once, as the memory service, the recorder and
// the background segment check use it: searches and frame writes overlap and each completes with
// its own results.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <tovi/app/core/engine.h>

#include "tovi_test_util.h"

namespace tovi::app {
namespace {

TEST(EngineThreads, SearchesAndFrameWritesOverlapOnOneObject) {
  constexpr int kWriters = 2;
  constexpr int kSearchers = 3;
  constexpr int kFramesPerWriter = 40;

  tovi::test::TempDir tmp;
  const auto engine = Engine::open(tmp.path().string());
  const std::int64_t segment = engine->beginSegment("segments/a.mp4", 0, 640, 480);

  std::atomic<int> writersDone{0};
  std::vector<std::vector<std::int64_t>> written(kWriters);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kFramesPerWriter; ++i) {
        const std::int64_t at = 1000 + (i * kWriters + w) * 10;
        written[w].push_back(engine->recordFrame(FfiNewFrame{
            .capturedAtMs = at,
            .segmentId = segment,
            .ptsMs = at,
            .bundleId = "org.example.writer" + std::to_string(w),
            .appName = "Writer",
            .changeRatio = 0.1f,
            .lines = {FfiTextLine{
                .text = "overlapping ledger " + std::to_string(w), .w = 10, .h = 10}},
        }));
      }
      ++writersDone;
    });
  }
  std::atomic<int> searches{0};
  for (int s = 0; s < kSearchers; ++s) {
    threads.emplace_back([&] {
      // Search while the writers write, then once more after they are done.
      bool last = false;
      while (!last) {
        last = writersDone.load() == kWriters;
        for (const FfiSearchHit& hit : engine->search("ledger", 500, "UTC")) {
          EXPECT_GT(hit.frameId, 0);
          EXPECT_EQ(hit.appName, "Writer");
        }
        ++searches;
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<std::int64_t> ids;
  for (const auto& frames : written) {
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    ids.insert(frames.begin(), frames.end());
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kWriters * kFramesPerWriter))
      << "every write got its own frame";
  EXPECT_GE(searches.load(), kSearchers);
  EXPECT_FALSE(engine->search("ledger", 500, "UTC").empty());
}

}  // namespace
}  // namespace tovi::app
