// The recording pipeline's operations: the keep question, kept frames, segments and spans.
#include <cmath>

#include "input_checks.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"

namespace tovi::ffi {

namespace {

FfiKeepReason to_ffi(core::diff::KeepReason r) {
  using R = core::diff::KeepReason;
  switch (r) {
    case R::FirstFrame: return FfiKeepReason::FirstFrame;
    case R::FocusChanged: return FfiKeepReason::FocusChanged;
    case R::MaxGap: return FfiKeepReason::MaxGap;
    case R::Changed: return FfiKeepReason::Changed;
    case R::Unchanged: return FfiKeepReason::Unchanged;
    case R::MajorChanged: return FfiKeepReason::MajorChanged;
    case R::MinorDeferred: return FfiKeepReason::MinorDeferred;
    case R::MotionThrottled: return FfiKeepReason::MotionThrottled;
  }
  return FfiKeepReason::Unchanged;
}

store::NewFrame to_store(const FfiNewFrame& f) {
  input::require_utf8(f.bundle_id, "bundle identifier");
  input::require_utf8(f.app_name, "application name");
  input::require_utf8(f.window_title, "window title");
  input::require_utf8(f.url, "address");
  store::NewFrame frame{
      .captured_at = f.captured_at_ms,
      .segment_id = f.segment_id,
      .pts_ms = f.pts_ms,
      .bundle_id = f.bundle_id,
      .app_name = f.app_name,
      .window_title = f.window_title,
      .url = f.url,
      // The database cannot hold NaN (it would arrive as NULL and fail the whole frame);
      // an unknown ratio is stored as no change rather than losing the frame and its text.
      .change_ratio = std::isnan(f.change_ratio) ? 0.0f : f.change_ratio,
      .lines = {},
  };
  frame.lines.reserve(f.lines.size());
  for (const auto& l : f.lines) {
    input::require_utf8(l.text, "text line");
    // Only the store writes window-title lines; a caller's title line counts as recognised text.
    frame.lines.push_back(store::NewLine{
        .text = l.text,
        .x = l.x,
        .y = l.y,
        .w = l.w,
        .h = l.h,
        .source = l.source == FfiLineSource::Accessibility ? store::kSourceAccessibility
                                                           : store::kSourceRecognition,
    });
  }
  return frame;
}

}  // namespace

FfiKeepDecision Engine::evaluate_frame(const FfiThumbnail& thumbnail, int64_t now_ms,
                                       bool focus_changed) {
  std::optional<core::diff::Thumbnail> current;
  try {
    current = core::diff::Thumbnail::create(thumbnail.width, thumbnail.height, thumbnail.luma);
  } catch (const core::CoreError&) {
    // An answer, not an error; the memory of the last kept frame stays as it was.
    return FfiKeepDecision{
        .keep = false, .change_ratio = 0.0f, .reason = FfiKeepReason::InvalidThumbnail};
  }
  std::lock_guard lock(keep_mutex_);
  const auto outcome =
      keep_memory_.evaluate(keep_policy_, std::move(*current), now_ms, focus_changed);
  return FfiKeepDecision{
      .keep = outcome.keep, .change_ratio = outcome.change_ratio, .reason = to_ffi(outcome.reason)};
}

int64_t Engine::record_frame(const FfiNewFrame& frame) {
  auto converted = to_store(frame);
  return mapped([&] { return store_->insert_frame(converted); });
}

int64_t Engine::begin_segment(const std::string& relative_path, int64_t started_at_ms,
                              uint32_t width, uint32_t height) {
  input::check_segment_path(relative_path);
  // Stored exactly as passed, white space included.
  return mapped([&] { return store_->begin_segment(relative_path, started_at_ms, width, height); });
}

void Engine::finish_segment(int64_t segment_id, int64_t ended_at_ms, uint64_t bytes) {
  mapped([&] { store_->finish_segment(segment_id, ended_at_ms, bytes); });
}

int64_t Engine::begin_span(const std::string& bundle_id, const std::string& app_name,
                           const std::optional<std::string>& window_title,
                           const std::optional<std::string>& url, int64_t started_at_ms) {
  input::require_utf8(bundle_id, "bundle identifier");
  input::require_utf8(app_name, "application name");
  input::require_utf8(window_title, "window title");
  input::require_utf8(url, "address");
  return mapped(
      [&] { return store_->begin_span(bundle_id, app_name, window_title, url, started_at_ms); });
}

void Engine::end_span(int64_t span_id, int64_t ended_at_ms) {
  mapped([&] { store_->end_span(span_id, ended_at_ms); });
}

}  // namespace tovi::ffi
