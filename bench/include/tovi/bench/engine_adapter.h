#pragma once
// The benchmark's one door into the engine. Everything the benchmark and the data generator ask
// of the engine goes through this class, so which engine object answers (and through which
// layers) is decided in engine_adapter.cpp alone. Answers are reduced to one number each, enough
// to see that a call did its work without tying the benchmark to the record types.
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
  // Opens the engine on `data_dir`; the engine closes when the adapter goes.
  explicit EngineAdapter(const std::string& data_dir);
  ~EngineAdapter();
  EngineAdapter(const EngineAdapter&) = delete;
  EngineAdapter& operator=(const EngineAdapter&) = delete;

  // Recording.
  bool evaluate_frame(const Thumbnail& thumbnail, int64_t now_ms, bool focus_changed);
  int64_t record_frame(const GenFrame& frame);
  int64_t begin_segment(const std::string& relative_path, int64_t started_at_ms, uint32_t width,
                        uint32_t height);
  void finish_segment(int64_t segment_id, int64_t ended_at_ms, uint64_t bytes);
  int64_t begin_span(const std::string& bundle_id, const std::string& app_name,
                     const std::optional<std::string>& window_title,
                     const std::optional<std::string>& url, int64_t started_at_ms);
  void end_span(int64_t span_id, int64_t ended_at_ms);

  // Reads; each answers the size of what it got.
  size_t search(const std::string& query, uint32_t limit, const std::string& time_zone);  // hits
  size_t timeline_track(int64_t start_ms, int64_t end_ms);                                // frames
  size_t hourly_heat(int64_t start_ms, int64_t end_ms, const std::string& time_zone);     // days
  size_t moment(int64_t frame_id, const std::string& time_zone);                          // lines
  int64_t today_summary(int64_t now_ms, const std::string& time_zone,
                        uint32_t buckets);                                           // ms on screen
  int64_t activity(int64_t start_ms, int64_t end_ms, const std::string& time_zone);  // ms on screen
  uint64_t storage();                                                                // frames

  // Erase and retention, and the index merge that keeps erases cheap.
  uint64_t erase(int64_t start_ms, int64_t end_ms);  // frames removed
  bool compact_index();                              // more to merge
  size_t retention_plan(int64_t now_ms);             // actions

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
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
                     const std::optional<std::string>& window_title,
                     const std::optional<std::string>& url, int64_t started_at_ms) override {
    return engine_.begin_span(bundle_id, app_name, window_title, url, started_at_ms);
  }
  void end_span(int64_t span_id, int64_t ended_at_ms) override {
    engine_.end_span(span_id, ended_at_ms);
  }
  int64_t record_frame(const GenFrame& frame) override { return engine_.record_frame(frame); }

 private:
  EngineAdapter& engine_;
};

}  // namespace tovi::bench
