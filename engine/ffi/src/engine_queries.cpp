// The search screen, the activity window and the menu bar panel: search, activity summaries
// and the summary of the current local day.
#include <algorithm>

#include "input_checks.h"
#include "time_zone_arg.h"
#include "tovi/core/activity.h"
#include "tovi/core/checked.h"
#include "tovi/core/heat.h"
#include "tovi/core/query.h"
#include "tovi/core/retention.h"
#include "tovi/ffi/convert.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"
#include "tovi/store/search.h"

namespace tovi::ffi {

namespace {

using core::checked::add;
using core::checked::sub;

constexpr size_t kTopApps = 3;

FfiCategory to_ffi(core::activity::Category c) {
  using C = core::activity::Category;
  switch (c) {
    case C::Building: return FfiCategory::Building;
    case C::Reading: return FfiCategory::Reading;
    case C::Talking: return FfiCategory::Talking;
    case C::Other: return FfiCategory::Other;
  }
  return FfiCategory::Other;
}

FfiSearchHit to_ffi(const std::string& data_dir, store::SearchHit hit) {
  return FfiSearchHit{.frame_id = hit.frame_id,
                      .captured_at_ms = hit.captured_at,
                      .first_seen_ms = hit.first_seen,
                      .last_seen_ms = hit.last_seen,
                      .bundle_id = std::move(hit.bundle_id),
                      .app_name = std::move(hit.app_name),
                      .window_title = std::move(hit.window_title),
                      .url = std::move(hit.url),
                      .segment_path = convert::absolute_path(data_dir, hit.segment_path),
                      .pts_ms = hit.pts_ms,
                      .matched_lines = convert::text_lines(std::move(hit.lines))};
}

FfiActivity to_ffi(core::activity::ActivitySummary summary, std::optional<int64_t> previous_total,
                   const convert::AppNames& names) {
  FfiActivity out{.start_ms = summary.start,
                  .end_ms = summary.end,
                  .total_ms = summary.total,
                  .previous_total_ms = previous_total,
                  .categories = {},
                  .bucket_kind = summary.bucket_kind == core::activity::BucketKind::Hour
                                     ? FfiBucketKind::Hour
                                     : FfiBucketKind::Day,
                  .buckets = {},
                  .apps = {},
                  .websites = {}};
  for (const auto& c : summary.categories)
    out.categories.push_back({.category = to_ffi(c.category), .ms = c.ms});
  out.buckets.reserve(summary.buckets.size());
  for (const auto& b : summary.buckets) {
    out.buckets.push_back(FfiBucket{.start_ms = b.start,
                                    .end_ms = b.end,
                                    .building_ms = b.building_ms,
                                    .reading_ms = b.reading_ms,
                                    .talking_ms = b.talking_ms,
                                    .other_ms = b.other_ms});
  }
  out.apps.reserve(summary.apps.size());
  for (auto& a : summary.apps) out.apps.push_back(convert::app_total(names, std::move(a)));
  out.websites.reserve(summary.websites.size());
  for (auto& w : summary.websites) out.websites.push_back({.host = std::move(w.host), .ms = w.ms});
  return out;
}

}  // namespace

std::vector<FfiSearchHit> Engine::search(const std::string& query, uint32_t limit,
                                         const std::string& time_zone,
                                         std::optional<int64_t> from_ms) {
  const auto offset = input::time_zone(time_zone);
  const auto parsed = core::query::parse(query, clock_(), offset);
  auto match = parsed.fts_match();
  // Filters alone narrow a search; they never list frames by themselves.
  if (!match) return {};
  auto since = parsed.since;
  if (from_ms) since = std::max(since.value_or(*from_ms), *from_ms);
  const store::SearchParams params{.since = since,
                                   .until = parsed.until,
                                   .match = std::move(*match),
                                   .app = parsed.app,
                                   .limit = limit};
  auto hits = mapped([&] { return store_->search(params); });
  std::vector<FfiSearchHit> out;
  out.reserve(hits.size());
  for (auto& h : hits) out.push_back(to_ffi(data_dir_, std::move(h)));
  return out;
}

FfiActivity Engine::activity(int64_t start_ms, int64_t end_ms, const std::string& time_zone) {
  const auto offset = input::time_zone(time_zone);
  input::check_range(start_ms, end_ms);
  const int64_t now = clock_();

  // The period of equal length that ends where this one starts; no spans there, no figure.
  const int64_t prev_start = sub(start_ms, sub(end_ms, start_ms));
  std::vector<store::SpanRow> rows;
  std::vector<store::SpanRow> prev_rows;
  mapped([&] {
    store_->read([&](store::Reader& r) {
      rows = r.spans_in_range(start_ms, end_ms);
      prev_rows = r.spans_in_range(prev_start, start_ms);
    });
  });
  const auto names = convert::app_names(rows);
  const auto spans = convert::core_spans(rows, now);
  auto summary = mapped([&] { return core::activity::summarize(spans, start_ms, end_ms, offset); });

  std::optional<int64_t> previous_total;
  if (!prev_rows.empty()) {
    const auto prev_spans = convert::core_spans(prev_rows, now);
    previous_total = mapped([&] {
                       return core::activity::summarize(prev_spans, prev_start, start_ms, offset);
                     }).total;
  }
  return to_ffi(std::move(summary), previous_total, names);
}

FfiTodaySummary Engine::today_summary(int64_t now_ms, const std::string& time_zone,
                                      uint32_t buckets) {
  const auto offset = input::time_zone(time_zone);
  const int64_t start =
      core::time::midnight_of(core::time::local_day_of(now_ms, offset), now_ms, offset);
  // At least the day's first millisecond, so the heat strip always has a stretch to divide.
  const int64_t read_end = std::max(add(now_ms, int64_t{1}), add(start, int64_t{1}));

  std::vector<store::FrameStamp> frames;
  std::vector<store::SpanRow> rows;
  std::vector<store::SegmentBytes> segments;
  mapped([&] {
    store_->read([&](store::Reader& r) {
      frames = r.frames_in_range(start, read_end);
      rows = r.spans_in_range(start, read_end);
      segments = r.segments_started_between(start, now_ms);
    });
  });
  const auto names = convert::app_names(rows);
  const auto spans = convert::core_spans(rows, now_ms);
  auto summary = mapped(
      [&] { return core::activity::summarize(spans, start, std::max(now_ms, start), offset); });
  const auto points = convert::heat_points(frames);
  auto heat = mapped([&] { return core::heat::heat_buckets(points, start, read_end, buckets); });
  const uint64_t kept =
      core::retention::kept_bytes(convert::kept_segments(segments), start, now_ms);

  FfiTodaySummary out{
      .on_screen_ms = summary.total, .kept_bytes = kept, .heat = std::move(heat), .top_apps = {}};
  const size_t top = std::min(kTopApps, summary.apps.size());
  for (size_t i = 0; i < top; ++i)
    out.top_apps.push_back(convert::app_total(names, std::move(summary.apps[i])));
  return out;
}

}  // namespace tovi::ffi
