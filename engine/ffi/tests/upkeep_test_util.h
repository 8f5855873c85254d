#pragma once
// A fresh engine with helpers to lay down segments, their files and frames, for the erase,
// retention and storage tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "tovi/ffi/engine.h"
#include "tovi_test_util.h"

namespace tovi::ffi::test {

class EngineUpkeep : public ::testing::Test {
 protected:
  tovi::test::TempDir tmp;
  std::shared_ptr<Engine> engine = Engine::open(tmp.path().string());

  std::filesystem::path file(const std::string& relative) const { return tmp.path() / relative; }

  // A segment with a (small) video file under the data directory, finished with `bytes` as its
  // size; open without `end`.
  int64_t segment(const std::string& path, int64_t start, std::optional<int64_t> end,
                  uint64_t bytes = 100) {
    write_file(file(path), 4);
    const int64_t id = engine->begin_segment(path, start, 1920, 1080);
    if (end) engine->finish_segment(id, *end, bytes);
    return id;
  }
  int64_t frame(int64_t segment_id, int64_t at, const std::vector<std::string>& texts,
                std::optional<std::string> title = std::nullopt, int64_t pts = 0) {
    FfiNewFrame f{.captured_at_ms = at,
                  .segment_id = segment_id,
                  .pts_ms = pts,
                  .bundle_id = "org.example.editor",
                  .app_name = "Editor",
                  .window_title = std::move(title),
                  .url = std::nullopt,
                  .change_ratio = 0.5f,
                  .lines = {}};
    for (const auto& t : texts)
      f.lines.push_back(FfiTextLine{t, 10, 10, 100, 20, FfiLineSource::Ocr});
    return engine->record_frame(f);
  }
  int64_t count(const std::string& sql) { return query_int(*engine, sql).value_or(-1); }
};

}  // namespace tovi::ffi::test
