// The benchmark reaches the engine as the application does: through the application-side Engine
// class, its value encoding and the engine library's exported entry points.
#include "tovi/bench/engine_adapter.h"

#include <tovi/app/core/engine.h>

namespace tovi::bench {

namespace {

// Copies a generated frame into the engine's record type field for field; each text line keeps its
// geometry, and its accessibility flag picks the line source, accessibility or OCR.
app::FfiNewFrame to_record(const GenFrame& f) {
  app::FfiNewFrame out{
      .capturedAtMs = f.captured_at_ms,
      .segmentId = f.segment_id,
      .ptsMs = f.pts_ms,
      .bundleId = f.bundle_id,
      .appName = f.app_name,
      .windowTitle = f.window_title,
      .url = f.url,
      .changeRatio = f.change_ratio,
      .lines = {},
  };
  // lines starts empty in the initializer and is filled here, one record per generated line.
  out.lines.reserve(f.lines.size());
  for (const auto& l : f.lines) {
    out.lines.push_back(app::FfiTextLine{
        .text = l.text,
        .x = l.x,
        .y = l.y,
        .w = l.w,
        .h = l.h,
        .source = l.accessibility ? app::FfiLineSource::accessibility : app::FfiLineSource::ocr,
    });
  }
  return out;
}

}  // namespace

// Holds the engine handle opened by the constructor; every adapter method goes through it.
struct EngineAdapter::Impl {
  std::shared_ptr<app::Engine> engine;
};

// Opens the engine on data_dir at once, so any failure of Engine::open surfaces at construction.
EngineAdapter::EngineAdapter(const std::string& data_dir)
    : impl_(new Impl{app::Engine::open(data_dir)}) {}
EngineAdapter::~EngineAdapter() = default;

// Only the keep decision of the evaluation is returned; the rest of the result is discarded.
bool EngineAdapter::evaluate_frame(const Thumbnail& t, int64_t now_ms, bool focus_changed) {
  return impl_->engine
      ->evaluateFrame(app::FfiThumbnail{.width = t.width, .height = t.height, .luma = t.luma},
                      now_ms, focus_changed)
      .keep;
}

int64_t EngineAdapter::record_frame(const GenFrame& frame) {
  // Returns the id the engine gives the stored frame.
  return impl_->engine->recordFrame(to_record(frame));
}

int64_t EngineAdapter::begin_segment(const std::string& path, int64_t started_at_ms, uint32_t width,
                                     uint32_t height) {
  // The returned segment id is what record_frame callers pass as segment_id and what
  // finish_segment expects.
  return impl_->engine->beginSegment(path, started_at_ms, width, height);
}

void EngineAdapter::finish_segment(int64_t id, int64_t ended_at_ms, uint64_t bytes) {
  impl_->engine->finishSegment(id, ended_at_ms, bytes);
}

int64_t EngineAdapter::begin_span(const std::string& bundle_id, const std::string& app_name,
                                  const std::optional<std::string>& window_title,
                                  const std::optional<std::string>& url, int64_t started_at_ms) {
  // Returns the span id that end_span later takes.
  return impl_->engine->beginSpan(bundle_id, app_name, window_title, url, started_at_ms);
}

void EngineAdapter::end_span(int64_t id, int64_t ended_at_ms) {
  impl_->engine->endSpan(id, ended_at_ms);
}

size_t EngineAdapter::search(const std::string& query, uint32_t limit,
                             const std::string& time_zone) {
  // The query methods below return only a count or one scalar of the engine's answer, so a
  // benchmark can time the call without keeping the payload.
  return impl_->engine->search(query, limit, time_zone).size();
}

size_t EngineAdapter::timeline_track(int64_t start_ms, int64_t end_ms) {
  // Counts frames on the track only.
  return impl_->engine->timelineTrack(start_ms, end_ms).frames.size();
}

size_t EngineAdapter::hourly_heat(int64_t start_ms, int64_t end_ms, const std::string& time_zone) {
  return impl_->engine->hourlyHeat(start_ms, end_ms, time_zone).size();
}

size_t EngineAdapter::moment(int64_t frame_id, const std::string& time_zone) {
  // Counts the text lines of the moment for frame_id.
  return impl_->engine->moment(frame_id, time_zone).lines.size();
}

int64_t EngineAdapter::today_summary(int64_t now_ms, const std::string& time_zone,
                                     uint32_t buckets) {
  // Only the on-screen total of the summary is kept.
  return impl_->engine->todaySummary(now_ms, time_zone, buckets).onScreenMs;
}

int64_t EngineAdapter::activity(int64_t start_ms, int64_t end_ms, const std::string& time_zone) {
  return impl_->engine->activity(start_ms, end_ms, time_zone).totalMs;
}

// Reports the frame count out of the storage figures.
uint64_t EngineAdapter::storage() { return impl_->engine->storage().frameCount; }

bool EngineAdapter::compact_index() { return impl_->engine->compactIndex(); }

uint64_t EngineAdapter::erase(int64_t start_ms, int64_t end_ms) {
  // Returns how many frames the erase removed.
  return impl_->engine->erase(start_ms, end_ms).framesRemoved;
}

size_t EngineAdapter::retention_plan(int64_t now_ms) {
  // Counts the entries in the retention plan computed for now_ms.
  return impl_->engine->retentionPlan(now_ms).size();
}

}  // namespace tovi::bench
