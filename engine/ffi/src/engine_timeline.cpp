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
#include "tovi/ffi/convert.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"

namespace tovi::ffi {

namespace {

using core::checked::add;
using core::checked::sub;
using core::activity::kHourMs;
using core::time::kDayMs;

constexpr uint32_t kMomentNeighbors = 3;

// The local days of [s, e), s < e: the first starts at s, each ends at the next local midnight
// (never before its start), the last at e. Fails above kMaxHeatDays days.
std::vector<core::time::DayBounds> heat_days(int64_t s, int64_t e, const core::time::OffsetFn& offset) {
  const int64_t first = core::time::local_day_of(s, offset);
  const int64_t last = core::time::local_day_of(e - 1, offset);
  // A clock set back across midnight can give the range's last instant an earlier local day
  // than its first; a non-empty range still has its one day.
  const int64_t count = std::max<int64_t>(1, add(sub(last, first), int64_t{1}));
  if (count > int64_t{core::kMaxHeatDays}) {
    throw core::CoreError::too_many_buckets(core::checked::mul<uint64_t>(static_cast<uint64_t>(count), 24),
                                            core::kMaxBuckets);
  }
  std::vector<core::time::DayBounds> days;
  days.reserve(static_cast<size_t>(count));
  int64_t begin = s;
  for (int64_t i = 0; i < count; ++i) {
    int64_t end = e;
    if (i + 1 < count) {
      const int64_t next_day = add(core::time::local_day_of(begin, offset), int64_t{1});
      end = std::min(e, core::time::midnight_of(next_day, begin, offset));
    }
    end = std::max(end, begin);
    days.push_back({begin, end});
    begin = end;
  }
  return days;
}

// The local clock hour (0..23) of an instant.
size_t local_hour(int64_t t, const core::time::OffsetFn& offset) {
  int64_t in_day = add(t, offset(t)) % kDayMs;
  if (in_day < 0) in_day += kDayMs;
  return static_cast<size_t>(in_day / kHourMs);
}

}  // namespace

FfiTimeline Engine::timeline(int64_t start_ms, int64_t end_ms, uint32_t buckets) {
  input::check_range(start_ms, end_ms);
  auto stamps = mapped([&] { return store_->frames_in_range(start_ms, end_ms); });
  auto spans = mapped([&] { return store_->spans_in_range(start_ms, end_ms); });
  const auto points = convert::heat_points(stamps);
  auto heat = mapped([&] { return core::heat::heat_buckets(points, start_ms, end_ms, buckets); });

  FfiTimeline out{.start_ms = start_ms,
                  .end_ms = end_ms,
                  .heat = std::move(heat),
                  .spans = {},
                  .stamps = convert::frame_stamps(stamps)};
  out.spans.reserve(spans.size());
  for (auto& row : spans) out.spans.push_back(convert::span(std::move(row)));
  return out;
}

std::vector<FfiDayHeat> Engine::hourly_heat(int64_t start_ms, int64_t end_ms, const std::string& time_zone) {
  const auto offset = input::time_zone(time_zone);
  input::check_range(start_ms, end_ms);
  const auto stamps = mapped([&] { return store_->frames_in_range(start_ms, end_ms); });
  if (start_ms == end_ms) return {};

  const auto days = mapped([&] { return heat_days(start_ms, end_ms, offset); });
  core::heat::Slots slots(days.size() * 24);
  for (const store::FrameStamp& f : stamps) {
    if (f.captured_at < start_ms || f.captured_at >= end_ms) continue;
    // The days that ended at or before the frame come before its own.
    const auto day = static_cast<size_t>(
        std::upper_bound(days.begin(), days.end(), f.captured_at,
                         [](int64_t at, const core::time::DayBounds& d) { return at < d.end_ms; }) -
        days.begin());
    slots.add(day * 24 + local_hour(f.captured_at, offset), f.change_ratio);
  }
  const auto levels = slots.levels();

  std::vector<FfiDayHeat> out;
  out.reserve(days.size());
  for (size_t i = 0; i < days.size(); ++i) {
    const auto first = levels.begin() + static_cast<std::ptrdiff_t>(i * 24);
    out.push_back(FfiDayHeat{.start_ms = days[i].start_ms, .end_ms = days[i].end_ms, .hours = {first, first + 24}});
  }
  return out;
}

FfiMoment Engine::moment(int64_t frame_id, const std::string& time_zone) {
  const auto offset = input::time_zone(time_zone);
  auto detail = mapped([&] { return store_->frame_detail(frame_id); });

  // The span on screen at capture: of those covering the instant, the one that started last
  // (the later one in the list among equal starts), whatever its application.
  const int64_t at = detail.captured_at;
  const auto around = mapped([&] { return store_->spans_in_range(at, add(at, int64_t{1})); });
  const store::SpanRow* on_screen = nullptr;
  for (const store::SpanRow& s : around) {
    if (s.started_at > at || (s.ended_at && *s.ended_at <= at)) continue;
    if (!on_screen || s.started_at >= on_screen->started_at) on_screen = &s;
  }

  const int64_t now = clock_();
  const int64_t today_start = core::time::midnight_of(core::time::local_day_of(now, offset), now, offset);
  const auto today = mapped([&] { return store_->spans_in_range(today_start, add(now, int64_t{1})); });
  uint64_t visits = 0;
  for (const store::SpanRow& s : today) {
    if (s.started_at >= today_start && s.bundle_id == detail.bundle_id && s.window_title == detail.window_title) {
      ++visits;
    }
  }
  const auto last = mapped([&] { return store_->last_span_before(detail.bundle_id, detail.window_title, today_start); });
  const auto neighbors =
      mapped([&] { return store_->neighbors(frame_id, kMomentNeighbors, kMomentNeighbors); });

  return FfiMoment{
      .stamp = {.id = detail.id, .captured_at_ms = detail.captured_at, .change_ratio = detail.change_ratio},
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
  if (!found) return std::nullopt;
  return convert::frame_stamp(*found);
}

}  // namespace tovi::ffi
