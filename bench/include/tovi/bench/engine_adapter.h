#pragma once
// The benchmark's one door into the engine. Everything the benchmark and the data generator ask
// of the engine goes through this class, so which engine object answers (and through which
// layers) is decided in engine_adapter.cpp alone. Answers are reduced to a size, enough to
// check that a call did its work without tying the benchmark to the record types.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tovi/bench/generator.h"

namespace tovi::bench {

struct Thumbnail {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> luma;
};

class EngineAdapter {
 public:
  static std::unique_ptr<EngineAdapter> open(const std::string& data_dir);
  virtual ~EngineAdapter() = default;

  // Recording.
  virtual bool evaluate_frame(const Thumbnail& thumbnail, int64_t now_ms, bool focus_changed) = 0;
  virtual int64_t record_frame(const GenFrame& frame) = 0;
  virtual int64_t begin_segment(const std::string& relative_path, int64_t started_at_ms, uint32_t width,
                                uint32_t height) = 0;
  virtual void finish_segment(int64_t segment_id, int64_t ended_at_ms, uint64_t bytes) = 0;
  virtual int64_t begin_span(const std::string& bundle_id, const std::string& app_name,
                             const std::optional<std::string>& window_title, const std::optional<std::string>& url,
                             int64_t started_at_ms) = 0;
  virtual void end_span(int64_t span_id, int64_t ended_at_ms) = 0;
};

// A sink that records through the engine, as the recorder does.
class EngineSink : public Sink {
 public:
  explicit EngineSink(EngineAdapter& engine) : engine_(engine) {}
  int64_t begin_segment(const std::string& relative_path, int64_t started_at_ms, uint32_t width,
                        uint32_t height) override {
    return engine_.begin_segment(relative_path, started_at_ms, width, height);
  }
  void finish_segment(int64_t segment_id, int64_t ended_at_ms, uint64_t bytes) override {
    engine_.finish_segment(segment_id, ended_at_ms, bytes);
  }
  int64_t begin_span(const std::string& bundle_id, const std::string& app_name,
                     const std::optional<std::string>& window_title, const std::optional<std::string>& url,
                     int64_t started_at_ms) override {
    return engine_.begin_span(bundle_id, app_name, window_title, url, started_at_ms);
  }
  void end_span(int64_t span_id, int64_t ended_at_ms) override { engine_.end_span(span_id, ended_at_ms); }
  int64_t record_frame(const GenFrame& frame) override { return engine_.record_frame(frame); }

 private:
  EngineAdapter& engine_;
};

}  // namespace tovi::bench
