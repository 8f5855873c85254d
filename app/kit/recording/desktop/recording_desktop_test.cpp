// The recorder over the real engine, capture, segment writer, recognizer and focus tracker on a
// headless desktop: two terminals with known words, focus switched and words typed meanwhile.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "tovi/app/core/engine.h"
#include "tovi/desktop/desktop.h"
#include "tovi/live/engine_adapter.h"
#include "tovi/recording/recorder_factory.h"
#include "tovi/runtime/pool.h"
#include "tovi_test_util.h"

namespace tovi::recording::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> lines(const std::string& command) {
  return tovi::test::commandLines(command);
}

std::vector<std::string> query(const std::filesystem::path& dir, const std::string& sql) {
  return lines("sqlite3 -readonly '" + (dir / "tovi.sqlite").string() + "' \"" + sql + "\"");
}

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
  auto recorder =
      desktopRecorderFactory()(QString::fromStdString(dir.string()), adapter, configuration);
  run(recorder->start());
  ASSERT_EQ(run(recorder->currentState()).status.kind(), model::RecorderStatus::Kind::recording);

  const std::vector<std::pair<std::uint32_t, std::string>> steps = {
      {alpha, "marzipantrail "}, {beta, "hollyhockpilot "},  {alpha, "saffronvortex "},
      {beta, "juniperglacier "}, {alpha, "tamarindcobalt "}, {beta, "nutmegharpoon "},
      {alpha, "velvetquarry "},  {beta, "plumbagoriver "}};
  for (const auto& [window, word] : steps) {
    d.focus(window);
    std::this_thread::sleep_for(1s);
    d.type(word);
    std::this_thread::sleep_for(6s);  // eight steps: about a minute
  }
  run(recorder->stop());
  const auto state = run(recorder->currentState());
  EXPECT_GT(state.framesKept, 2);

  const auto find = [&](const std::string& word) { return engine->search(word, 50, "UTC"); };
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"quartzmeadow", "Alpha notes"},   {"copperharbor", "Beta notes"},
      {"marzipantrail", "Alpha notes"},  {"hollyhockpilot", "Beta notes"},
      {"tamarindcobalt", "Alpha notes"}, {"nutmegharpoon", "Beta notes"}};
  for (const auto& [word, title] : expected) {
    SCOPED_TRACE(word);
    const auto hits = find(word);
    ASSERT_FALSE(hits.empty());
    for (const auto& hit : hits) EXPECT_EQ(hit.windowTitle.value_or(""), title);
  }
  engine.reset();
  adapter.reset();
  recorder.reset();

  // Spans are all ended and alternate between the two windows.
  const auto spans = query(dir,
                           "SELECT coalesce(window_title, ''), ended_at IS NOT NULL FROM spans "
                           "ORDER BY started_at");
  ASSERT_GE(spans.size(), 3u);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    SCOPED_TRACE(spans[i]);
    EXPECT_EQ(spans[i].back(), '1');
    if (i > 0) {
      EXPECT_NE(spans[i], spans[i - 1]);
    }
  }
  // Every frame lies in a window that was in front.
  EXPECT_EQ(query(dir,
                  "SELECT count(*) FROM frames WHERE window_title NOT IN "
                  "('Alpha notes', 'Beta notes')"),
            std::vector<std::string>{"0"});
  // Every segment is finished with its file's size, decodes, and its packets cover every stored
  // presentation time.
  const auto segments = query(dir, "SELECT id, path, bytes, ended_at IS NOT NULL FROM segments");
  ASSERT_FALSE(segments.empty());
  for (const auto& row : segments) {
    SCOPED_TRACE(row);
    const auto a = row.find('|'), b = row.find('|', a + 1), c = row.find('|', b + 1);
    const std::string id = row.substr(0, a), path = row.substr(a + 1, b - a - 1);
    const std::int64_t bytes = std::stoll(row.substr(b + 1, c - b - 1));
    EXPECT_EQ(row.substr(c + 1), "1");
    const auto file = dir / path;
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(file)), bytes);
    const auto decoded = lines("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
    EXPECT_EQ(decoded, std::vector<std::string>{});
    std::set<std::int64_t> packets;
    for (const auto& t : lines("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time "
                               "-of csv=p=0 '" +
                               file.string() + "'")) {
      if (!t.empty()) packets.insert(std::llround(std::stod(t) * 1000));
    }
    for (const auto& pts : query(dir, "SELECT pts_ms FROM frames WHERE segment_id = " + id)) {
      EXPECT_TRUE(packets.contains(std::stoll(pts))) << "pts " << pts;
    }
  }
  std::filesystem::create_directories(TOVI_SCREENSHOT_DIR);
  d.screenshot(std::string(TOVI_SCREENSHOT_DIR) + "/recording-desktop.png");
}

}  // namespace
}  // namespace tovi::recording::test
