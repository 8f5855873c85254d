#pragma once
// A recorded day for the read operations: Sunday 2024-03-10 in New York, the day the clocks
// jump from 02:00 EST to 03:00 EDT (a 23-hour day), with an editor and a browser recorded
// through the engine's own recording operations. The engine's clock stands at 16:00 EDT.
#include <gtest/gtest.h>

#include <date/date.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tovi/ffi/engine.h"
#include "tovi_test_util.h"

namespace tovi::ffi::test {

inline constexpr const char* kNewYork = "America/New_York";
inline constexpr int64_t kMinute = 60'000;
inline constexpr int64_t kHour = 3'600'000;

inline int64_t utc_ms(int y, unsigned m, unsigned d, int hour, int minute = 0) {
  const auto days = date::sys_days{date::year{y} / date::month{m} / date::day{d}};
  return ((int64_t{days.time_since_epoch().count()} * 24 + hour) * 60 + minute) * kMinute;
}

// Local clock time on 2024-03-10 in New York (EST before 02:00, EDT from 03:00).
inline int64_t ny(int hour, int minute = 0) {
  return utc_ms(2024, 3, 10, hour + (hour < 2 ? 5 : 4), minute);
}
// Local clock time on 2024-03-09 (EST all day).
inline int64_t ny_before(int hour, int minute = 0) { return utc_ms(2024, 3, 9, hour + 5, minute); }

inline const int64_t kMidnight = ny(0);                       // 05:00 UTC
inline const int64_t kNextMidnight = utc_ms(2024, 3, 11, 4);  // 23 hours later
inline const int64_t kNow = ny(16);

// A frame without text of one application, window and address.
inline FfiNewFrame bare_frame(int64_t segment, int64_t at, std::string bundle_id = "b",
                              std::string name = "B",
                              std::optional<std::string> title = std::nullopt,
                              float change_ratio = 1.0f) {
  return FfiNewFrame{.captured_at_ms = at,
                     .segment_id = segment,
                     .pts_ms = 0,
                     .bundle_id = std::move(bundle_id),
                     .app_name = std::move(name),
                     .window_title = std::move(title),
                     .url = std::nullopt,
                     .change_ratio = change_ratio,
                     .lines = {}};
}

struct DaySpan {
  std::string bundle_id;
  std::string name;
  std::optional<std::string> title;
  std::optional<std::string> url;
  int64_t start;
  std::optional<int64_t> end;  // absent: still open
};

inline const std::string kEditor = "org.example.editor";
inline const std::string kBrowser = "org.mozilla.firefox";

// In start order; none overlap.
inline std::vector<DaySpan> day_spans() {
  return {
      {kEditor, "Editor", "notes.txt", std::nullopt, ny_before(22), ny_before(23)},
      {kEditor, "Editor", "notes.txt", std::nullopt, ny_before(23, 30),
       ny(0, 30)},  // across midnight
      {kEditor, "Editor", "notes.txt", std::nullopt, ny(1, 30),
       ny(3, 30)},  // across the skipped hour
      {kBrowser, "Firefox", "Tovi on GitHub", "https://www.github.com/tovi", ny(3, 30), ny(5)},
      {kEditor, "Editor", "notes.txt", std::nullopt, ny(5), ny(6)},
      {kEditor, "Editor", "  draft.txt  ", std::nullopt, ny(6), ny(7)},
      {kBrowser, "Firefox", "Docs", "https://docs.rs/tovi", ny(15), std::nullopt},
  };
}

// The lines of the frame captured at ny(5, 20), the one the search test looks for.
inline const int64_t kReportAt = ny(5, 20);
inline std::vector<FfiTextLine> report_lines() {
  return {{"Quarterly report draft", 1200, 3400, 2500, 300, FfiLineSource::Ocr},
          {"Second quarterly total", 40, 9000, 7000, 250, FfiLineSource::Accessibility},
          {"unrelated footer", 0, 9800, 1000, 100, FfiLineSource::Ocr}};
}

class RecordedDay : public ::testing::Test {
 protected:
  RecordedDay() {
    engine->set_clock([] { return kNow; });
    // Yesterday's video, a file begun a millisecond before midnight, today's and one begun at
    // the very instant of "now".
    const int64_t yesterday =
        engine->begin_segment("segments/yesterday.mp4", ny_before(22), 1920, 1080);
    const int64_t early = engine->begin_segment("segments/early.mp4", kMidnight - 1, 1920, 1080);
    today_segment = engine->begin_segment("segments/today.mp4", kMidnight, 1920, 1080);
    const int64_t last = engine->begin_segment("segments/now.mp4", kNow, 1920, 1080);

    for (const DaySpan& s : spans) {
      const int64_t id = engine->begin_span(s.bundle_id, s.name, s.title, s.url, s.start);
      if (s.end) engine->end_span(id, *s.end);
      // A frame every ten minutes of the span, up to now.
      const int64_t end = s.end.value_or(kNow);
      for (int64_t at = s.start; at < end; at += 10 * kMinute) {
        const int64_t seg = at < kMidnight ? yesterday : today_segment;
        std::vector<FfiTextLine> lines = {
            {"frame at " + std::to_string(at), 100, 100, 800, 200, FfiLineSource::Ocr}};
        if (at == kReportAt) lines = report_lines();
        const int64_t frame = engine->record_frame(FfiNewFrame{.captured_at_ms = at,
                                                               .segment_id = seg,
                                                               .pts_ms = at - kMidnight,
                                                               .bundle_id = s.bundle_id,
                                                               .app_name = s.name,
                                                               .window_title = s.title,
                                                               .url = s.url,
                                                               .change_ratio = 0.5f,
                                                               .lines = std::move(lines)});
        frames.push_back({frame, at});
      }
    }
    engine->finish_segment(yesterday, ny_before(23, 59), 1000);
    engine->finish_segment(early, kMidnight, 4000);
    engine->finish_segment(today_segment, kNow, 2000);
    engine->finish_segment(last, kNow, 8000);
  }

  // On-screen time of the spans inside [start, end), open spans ending at now.
  int64_t clipped_total(int64_t start, int64_t end) const {
    int64_t total = 0;
    for (const DaySpan& s : spans) {
      const int64_t from = std::max(s.start, start);
      const int64_t to = std::min(s.end.value_or(kNow), end);
      if (to > from) total += to - from;
    }
    return total;
  }

  int64_t frame_at(int64_t at) const {
    for (const auto& f : frames) {
      if (f.second == at) return f.first;
    }
    ADD_FAILURE() << "no frame at " << at;
    return 0;
  }

  tovi::test::TempDir tmp;
  std::shared_ptr<Engine> engine = Engine::open(tmp.path().string());
  const std::vector<DaySpan> spans = day_spans();
  int64_t today_segment = 0;
  std::vector<std::pair<int64_t, int64_t>> frames;  // (id, capture time) in capture order
};

}  // namespace tovi::ffi::test
