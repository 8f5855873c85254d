#include "tovi/ffi/convert.h"

#include <filesystem>

#include "tovi/core/text.h"

namespace tovi::ffi::convert {

std::optional<std::string> absolute_path(const std::string& data_dir,
                                         const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  const std::filesystem::path p(*stored);
  if (p.is_absolute()) return core::text::to_valid_utf8(*stored);
  return core::text::to_valid_utf8((std::filesystem::path(data_dir) / p).string());
}

std::vector<core::activity::Span> core_spans(std::span<const store::SpanRow> rows,
                                             int64_t open_end) {
  std::vector<core::activity::Span> out;
  out.reserve(rows.size());
  for (const store::SpanRow& r : rows) {
    out.push_back(core::activity::Span{
        .bundle_id = r.bundle_id,
        .url = r.url,
        .started_at = r.started_at,
        .ended_at = r.ended_at.value_or(open_end),
    });
  }
  return out;
}

AppNames app_names(std::span<const store::SpanRow> rows) {
  AppNames names;
  for (const store::SpanRow& r : rows) names.insert_or_assign(r.bundle_id, r.name);
  return names;
}

std::string app_name(const AppNames& names, const std::string& bundle_id) {
  const auto it = names.find(bundle_id);
  return it != names.end() ? it->second : bundle_id;
}

FfiAppTotal app_total(const AppNames& names, core::activity::AppTotal total) {
  std::string name = app_name(names, total.bundle_id);
  return FfiAppTotal{
      .bundle_id = std::move(total.bundle_id), .app_name = std::move(name), .ms = total.ms};
}

FfiFrameStamp frame_stamp(const store::FrameStamp& stamp) {
  return FfiFrameStamp{
      .id = stamp.id, .captured_at_ms = stamp.captured_at, .change_ratio = stamp.change_ratio};
}

std::vector<FfiFrameStamp> frame_stamps(std::span<const store::FrameStamp> stamps) {
  std::vector<FfiFrameStamp> out;
  out.reserve(stamps.size());
  for (const store::FrameStamp& s : stamps) out.push_back(frame_stamp(s));
  return out;
}

FfiSpan span(store::SpanRow row) {
  return FfiSpan{.id = row.id,
                 .bundle_id = std::move(row.bundle_id),
                 .app_name = std::move(row.name),
                 .window_title = std::move(row.window_title),
                 .url = std::move(row.url),
                 .started_at_ms = row.started_at,
                 .ended_at_ms = row.ended_at};
}

std::vector<core::heat::HeatPoint> heat_points(std::span<const store::FrameStamp> stamps) {
  std::vector<core::heat::HeatPoint> out;
  out.reserve(stamps.size());
  for (const store::FrameStamp& s : stamps)
    out.push_back({.captured_at = s.captured_at, .change_ratio = s.change_ratio});
  return out;
}

namespace {

FfiLineSource line_source(uint8_t source) {
  switch (source) {
    case store::kSourceAccessibility: return FfiLineSource::Accessibility;
    case store::kSourceWindowTitle: return FfiLineSource::Title;
    default: return FfiLineSource::Ocr;
  }
}

}  // namespace

std::vector<FfiTextLine> text_lines(std::vector<store::LineBox> lines) {
  std::vector<FfiTextLine> out;
  out.reserve(lines.size());
  for (store::LineBox& l : lines) {
    out.push_back(FfiTextLine{.text = std::move(l.text),
                              .x = l.x,
                              .y = l.y,
                              .w = l.w,
                              .h = l.h,
                              .source = line_source(l.source)});
  }
  return out;
}

std::vector<core::moment::Visit> visits(std::span<const store::SpanRow> rows) {
  std::vector<core::moment::Visit> out;
  out.reserve(rows.size());
  for (const store::SpanRow& r : rows) {
    out.push_back({.bundle_id = r.bundle_id,
                   .window_title = r.window_title,
                   .started_at = r.started_at,
                   .ended_at = r.ended_at});
  }
  return out;
}

std::vector<core::retention::KeptSegment> kept_segments(std::span<const store::SegmentBytes> rows) {
  std::vector<core::retention::KeptSegment> out;
  out.reserve(rows.size());
  for (const store::SegmentBytes& r : rows)
    out.push_back({.started_at = r.started_at, .bytes = r.bytes});
  return out;
}

}  // namespace tovi::ffi::convert
