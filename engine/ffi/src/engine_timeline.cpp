// The timeline and moment screens: bucketed heat with spans and stamps, hourly heat per local
// day, one moment in full and the frame nearest an instant.
#include <algorithm>

#include "input_checks.h"
#include "time_zone_arg.h"
#include "tovi/core/activity.h"
#include "tovi/core/checked.h"
#include "tovi/core/error.h"
#include "tovi/core/heat.h"
#include "tovi/core/limits.h"
#include "tovi/core/moment.h"
#include "tovi/ffi/convert.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"

namespace tovi::ffi {

namespace {

using core::activity::kHourMs;
using core::checked::add;
using core::checked::sub;
using core::time::kDayMs;

// Passed as both counts to neighbors, so the moment lists up to this many frames on each side of
// its own.
constexpr uint32_t kMomentNeighbors = 3;

}  // namespace

// The range is checked first. Frames and spans are read inside one store read, so they agree.
// heat_buckets runs under mapped like the store calls, so its failures surface the same way.
FfiTimeline Engine::timeline(int64_t start_ms, int64_t end_ms, uint32_t buckets) {
  input::check_range(start_ms, end_ms);
  std::vector<store::FrameStamp> stamps;
  std::vector<store::SpanRow> spans;
  mapped([&] {
    store_->read([&](store::Reader& r) {
      stamps = r.frames_in_range(start_ms, end_ms);
      spans = r.spans_in_range(start_ms, end_ms);
    });
  });
  // The same stamps feed both the heat and the returned stamp list.
  const auto points = convert::heat_points(stamps);
  auto heat = mapped([&] { return core::heat::heat_buckets(points, start_ms, end_ms, buckets); });

  FfiTimeline out{.start_ms = start_ms,
                  .end_ms = end_ms,
                  .heat = std::move(heat),
                  .spans = {},
                  .stamps = convert::frame_stamps(stamps)};
  out.spans.reserve(spans.size());
  // spans is consumed here; each row is moved into its converted form.
  for (auto& row : spans) out.spans.push_back(convert::span(std::move(row)));
  return out;
}

std::vector<FfiDayHeat> Engine::hourly_heat(int64_t start_ms, int64_t end_ms,
                                            const std::string& time_zone) {
  // The time zone is parsed before the range is checked, so a bad zone is reported even when the
  // range is also reversed. Unlike timeline, frames come from a single store call.
  const auto offset = input::time_zone(time_zone);
  input::check_range(start_ms, end_ms);
  const auto stamps = mapped([&] { return store_->frames_in_range(start_ms, end_ms); });
  const auto points = convert::heat_points(stamps);
  const auto days =
      mapped([&] { return core::heat::hourly_heat(points, start_ms, end_ms, offset); });
  std::vector<FfiDayHeat> out;
  out.reserve(days.size());
  for (const auto& d : days)
    out.push_back(FfiDayHeat{.start_ms = d.start_ms, .end_ms = d.end_ms, .hours = d.hours});
  return out;
}

FfiMoment Engine::moment(int64_t frame_id, const std::string& time_zone) {
  const auto offset = input::time_zone(time_zone);
  // now comes from the engine's clock_, and today_start is local midnight of the current day in
  // the given zone.
  const int64_t now = clock_();
  const int64_t today_start =
      core::time::midnight_of(core::time::local_day_of(now, offset), now, offset);

  store::FrameDetail detail;
  std::vector<store::SpanRow> around;
  std::vector<store::SpanRow> today;
  std::optional<store::SpanRow> last;
  std::vector<store::FrameStamp> neighbors;
  mapped([&] {
    store_->read([&](store::Reader& r) {
      detail = r.frame_detail(frame_id);
      const int64_t at = detail.captured_at;
      // A one-millisecond range at the capture instant selects the spans around the frame; add is
      // the checked sum.
      around = r.spans_in_range(at, add(at, int64_t{1}));
      // Today's spans run from local midnight to one millisecond past now.
      today = r.spans_in_range(today_start, add(now, int64_t{1}));
      // Asked for the same application and window title before today_start; its ended_at becomes
      // last_opened_ms.
      last = r.last_span_before(detail.bundle_id, detail.window_title, today_start);
      neighbors = r.neighbors(frame_id, kMomentNeighbors, kMomentNeighbors);
    });
  });

  const auto around_visits = convert::visits(around);
  // The index on_screen answers is applied to around, so convert::visits must keep around's order
  // and length.
  const auto shown = core::moment::on_screen(around_visits, detail.captured_at);
  const store::SpanRow* on_screen = shown ? &around[*shown] : nullptr;
  // Counts visits to the frame's application and window since local midnight; the count is clamped
  // into uint32 when returned.
  const uint64_t visits = core::moment::visits_since(convert::visits(today), today_start,
                                                     detail.bundle_id, detail.window_title);

  return FfiMoment{
      .stamp = {.id = detail.id,
                .captured_at_ms = detail.captured_at,
                .change_ratio = detail.change_ratio},
      .bundle_id = std::move(detail.bundle_id),
      .app_name = std::move(detail.app_name),
      .window_title = std::move(detail.window_title),
      .url = std::move(detail.url),
      .segment_path = convert::absolute_path(data_dir_, detail.segment_path),
      .segment_started_at_ms = detail.segment_started_at,
      .pts_ms = detail.pts_ms,
      .tier = detail.tier,
      .lines = convert::text_lines(std::move(detail.lines)),
      .on_screen_from_ms = on_screen ? std::optional(on_screen->started_at) : std::nullopt,
      .on_screen_to_ms = on_screen ? on_screen->ended_at : std::nullopt,
      .visits_today = core::checked::clamp_cast<uint32_t>(visits),
      .last_opened_ms = last ? last->ended_at : std::nullopt,
      .neighbors = convert::frame_stamps(neighbors),
  };
}

std::optional<FfiFrameStamp> Engine::nearest_moment(int64_t at_ms) {
  const auto found = mapped([&] { return store_->nearest_frame(at_ms); });
  // No frame at all gives an empty answer rather than an error.
  if (!found) return std::nullopt;
  return convert::frame_stamp(*found);
}

}  // namespace tovi::ffi
