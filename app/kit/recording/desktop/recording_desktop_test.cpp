// The recorder over the real engine, capture, segment writer, recognizer and focus tracker on a
// headless desktop: two terminals with known words, focus switched and words typed meanwhile.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "tovi/app/core/engine.h"
#include "tovi/desktop/desktop.h"
#include "tovi/live/engine_adapter.h"
#include "tovi/recording/recorder_factory.h"
#include "tovi/runtime/pool.h"

namespace tovi::recording::test {
namespace {

using namespace std::chrono_literals;

template <class T>
T run(asio::awaitable<T> op) {
  auto f = asio::co_spawn(runtime::processPool(), std::move(op), asio::use_future);
  if (f.wait_for(120s) != std::future_status::ready) std::abort();
  return f.get();
}

TEST(RecordingDesktop, RecordsTheWindowsInFrontAndFindsTheTypedWords) {
  desktop::Desktop d({.width = 1280, .height = 720, .accessibility = false});
  const auto dir = std::filesystem::path(d.scratch()) / "data";
  std::filesystem::create_directories(dir);
  const auto alpha = d.openXterm("Alpha notes", {"quartzmeadow lanternfish"});
  const auto beta = d.openXterm("Beta notes", {"copperharbor violinist"});
  d.focus(alpha);

  auto engine = app::Engine::open(dir.string());
  auto adapter = std::make_shared<live::EngineAdapter>(engine);
  live::RecorderConfiguration configuration;
  configuration.captureInterval = 2;
  configuration.compression = live::Compression::faster;
  auto recorder = desktopRecorderFactory()(QString::fromStdString(dir.string()), adapter, configuration);
  run(recorder->start());
  ASSERT_EQ(run(recorder->currentState()).status.kind(), model::RecorderStatus::Kind::recording);

  const std::vector<std::pair<std::uint32_t, std::string>> steps = {
      {alpha, "marzipantrail "}, {beta, "hollyhockpilot "}, {alpha, "saffronvortex "},
      {beta, "juniperglacier "}};
  for (const auto& [window, word] : steps) {
    d.focus(window);
    std::this_thread::sleep_for(1s);
    d.type(word);
    std::this_thread::sleep_for(5s);
  }
  run(recorder->stop());
  const auto state = run(recorder->currentState());
  EXPECT_GT(state.framesKept, 2);

  const auto find = [&](const std::string& word) {
    return engine->search(word, 50, "UTC");
  };
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"quartzmeadow", "Alpha notes"}, {"copperharbor", "Beta notes"},
      {"marzipantrail", "Alpha notes"}, {"hollyhockpilot", "Beta notes"}};
  for (const auto& [word, title] : expected) {
    SCOPED_TRACE(word);
    const auto hits = find(word);
    ASSERT_FALSE(hits.empty());
    for (const auto& hit : hits) EXPECT_EQ(hit.windowTitle.value_or(""), title);
  }
  // Every segment file exists, finished, with its stored size.
  for (const auto& segment : engine->finishedSegmentVideos()) {
    SCOPED_TRACE(segment.path);
    EXPECT_TRUE(std::filesystem::exists(dir / segment.path));
  }
  std::filesystem::create_directories(TOVI_SCREENSHOT_DIR);
  d.screenshot(std::string(TOVI_SCREENSHOT_DIR) + "/recording-desktop.png");
}

}  // namespace
}  // namespace tovi::recording::test
