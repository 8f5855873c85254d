// The benchmark talks to the engine object of the facade.
#include "tovi/bench/engine_adapter.h"

#include "tovi/ffi/engine.h"

namespace tovi::bench {

namespace {

ffi::FfiNewFrame to_record(const GenFrame& f) {
  ffi::FfiNewFrame out{
      .captured_at_ms = f.captured_at_ms,
      .segment_id = f.segment_id,
      .pts_ms = f.pts_ms,
      .bundle_id = f.bundle_id,
      .app_name = f.app_name,
      .window_title = f.window_title,
      .url = f.url,
      .change_ratio = f.change_ratio,
      .lines = {},
  };
  out.lines.reserve(f.lines.size());
  for (const auto& l : f.lines) {
    out.lines.push_back(ffi::FfiTextLine{
        .text = l.text,
        .x = l.x,
        .y = l.y,
        .w = l.w,
        .h = l.h,
        .source = l.accessibility ? ffi::FfiLineSource::Accessibility : ffi::FfiLineSource::Ocr,
    });
  }
  return out;
}

class FacadeEngine final : public EngineAdapter {
 public:
  explicit FacadeEngine(std::shared_ptr<ffi::Engine> engine) : engine_(std::move(engine)) {}

  bool evaluate_frame(const Thumbnail& t, int64_t now_ms, bool focus_changed) override {
    return engine_->evaluate_frame(ffi::FfiThumbnail{.width = t.width, .height = t.height, .luma = t.luma}, now_ms,
                                   focus_changed)
        .keep;
  }
  int64_t record_frame(const GenFrame& frame) override { return engine_->record_frame(to_record(frame)); }
  int64_t begin_segment(const std::string& path, int64_t started_at_ms, uint32_t width, uint32_t height) override {
    return engine_->begin_segment(path, started_at_ms, width, height);
  }
  void finish_segment(int64_t id, int64_t ended_at_ms, uint64_t bytes) override {
    engine_->finish_segment(id, ended_at_ms, bytes);
  }
  int64_t begin_span(const std::string& bundle_id, const std::string& app_name,
                     const std::optional<std::string>& window_title, const std::optional<std::string>& url,
                     int64_t started_at_ms) override {
    return engine_->begin_span(bundle_id, app_name, window_title, url, started_at_ms);
  }
  void end_span(int64_t id, int64_t ended_at_ms) override { engine_->end_span(id, ended_at_ms); }

 private:
  std::shared_ptr<ffi::Engine> engine_;
};

}  // namespace

std::unique_ptr<EngineAdapter> EngineAdapter::open(const std::string& data_dir) {
  return std::make_unique<FacadeEngine>(ffi::Engine::open(data_dir));
}

}  // namespace tovi::bench
