// tovi_bench_spans [--years N]
//
// How the reads that walk spans scale with the length of the history: the same recent days (a
// day of frames and segments, spans every few minutes of the active hours) on top of a month
// and of ten years (by default) of earlier spans. Prints activity of a day, moment and
// todaySummary at both scales and the ratio of their medians; the reads should stay within 2x.
//
// The histories are written straight into the database with the store's own writer, closed, and
// then read through the engine as the application reads it.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tovi/bench/engine_adapter.h"
#include "tovi/bench/measure.h"
#include "tovi/bench/rng.h"
#include "tovi/core/time.h"
#include "tovi/store/store.h"
#include "tovi/store/writes.h"

namespace {

using namespace tovi::bench;
namespace fs = std::filesystem;
namespace store = tovi::store;

constexpr const char* kZone = "UTC";
constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kActiveFrom = 7 * 3'600'000;
constexpr int64_t kActiveMs = 8 * 3'600'000;
constexpr int64_t kMeanFocusMs = 180'000;
constexpr int kApps = 40;

struct History {
  fs::path dir;
  int64_t today = 0;  // UTC midnight of the last day
  int64_t now = 0;
  std::vector<int64_t> frame_ids;
  size_t spans = 0;
};

// `days` days of spans ending today; frames every 10 s and 5-minute segments on the last day.
History build(const fs::path& dir, int days) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  History h;
  h.dir = dir;
  const int64_t wall = tovi::core::time::now_ms();
  h.today = wall - wall % kDayMs;
  h.now = h.today + kActiveFrom + kActiveMs;
  Rng rng(7);
  auto st = store::Store::open(dir / "tovi.sqlite");
  st->with_writer([&](store::db::Connection& c) {
    c.exec("BEGIN");
    for (int a = 0; a < kApps; ++a) {
      auto ins = c.prepare("INSERT INTO apps (bundle_id, name) VALUES (?1, ?2)");
      ins.bind(1, "org.example.app" + std::to_string(a)).bind(2, "App " + std::to_string(a)).run();
    }
    auto span = c.prepare(
        "INSERT INTO spans (app_id, window_title, url, started_at, ended_at) "
        "SELECT id, ?2, NULL, ?3, ?4 FROM apps WHERE bundle_id = ?1");
    for (int d = days - 1; d >= 0; --d) {
      const int64_t from = h.today - d * kDayMs + kActiveFrom;
      for (int64_t t = from; t < from + kActiveMs;) {
        const int64_t len = 5'000 + static_cast<int64_t>(rng.below(2 * kMeanFocusMs));
        const auto app = rng.below(kApps);
        span.bind(1, "org.example.app" + std::to_string(app))
            .bind(2, "Window " + std::to_string(rng.below(20)))
            .bind(3, t)
            .bind(4, t + len);
        span.run();
        span.reset();
        ++h.spans;
        t += len;
      }
    }
    // The last day's pictures.
    const int64_t from = h.today + kActiveFrom;
    int64_t segment = 0;
    for (int64_t t = from; t < from + kActiveMs; t += 10'000) {
      if ((t - from) % 300'000 == 0) {
        auto seg = c.prepare(
            "INSERT INTO segments (path, started_at, ended_at, width, height, bytes) VALUES (?1, "
            "?2, ?3, 1920, 1080, "
            "4000000)");
        seg.bind(1, "segments/" + std::to_string(t) + ".mp4").bind(2, t).bind(3, t + 300'000).run();
        segment = c.last_insert_rowid();
      }
      store::NewFrame f;
      f.captured_at = t;
      f.segment_id = segment;
      f.pts_ms = (t - from) % 300'000;
      f.bundle_id = "org.example.app" + std::to_string(rng.below(kApps));
      f.app_name = "App";
      f.window_title = "Window " + std::to_string(rng.below(20));
      f.change_ratio = 0.1f;
      for (int l = 0; l < 20; ++l) {
        f.lines.push_back({.text = "line " + std::to_string(rng.below(5000)),
                           .x = 10,
                           .y = static_cast<uint16_t>(l * 400),
                           .w = 5000,
                           .h = 300,
                           .source = store::kSourceRecognition});
      }
      h.frame_ids.push_back(store::writes::insert_frame_in(c, f));
    }
    c.exec("COMMIT");
  });
  return h;
}

struct Measured {
  Samples activity, moment, today;
};

Measured measure(const History& h) {
  EngineAdapter engine(h.dir.string());
  Measured m;
  const int64_t day_start = h.today - kDayMs;
  m.activity =
      time_runs(40, 3, [&](int) { engine.activity(day_start, day_start + kDayMs, kZone); });
  m.moment = time_runs(100, 5, [&](int i) {
    engine.moment(h.frame_ids[static_cast<size_t>(i * 37) % h.frame_ids.size()], kZone);
  });
  m.today = time_runs(40, 3, [&](int) { engine.today_summary(h.now, kZone, 48); });
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  int years = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--years" && i + 1 < argc) {
      years = std::atoi(argv[++i]);
    } else {
      std::cerr << "usage: tovi_bench_spans [--years N]\n";
      return 2;
    }
  }
  const fs::path scratch =
      fs::temp_directory_path() / ("tovi-bench-spans-" + std::to_string(::getpid()));
  const History month = build(scratch / "month", 30);
  const History decade = build(scratch / "years", years * 365);
  std::cerr << "spans: " << month.spans << " in a month, " << decade.spans << " in " << years
            << " years\n";

  const Measured a = measure(month);
  const Measured b = measure(decade);
  const std::string big = std::to_string(years) + " years";
  std::vector<Row> rows;
  const auto add = [&](const std::string& op, const Samples& m, const Samples& y) {
    rows.push_back(Row{.operation = op, .scale = "month", .samples = m});
    Row r{.operation = op, .scale = big, .samples = y};
    r.baseline = m;
    r.note = "ratio = " + big + " / month";
    rows.push_back(r);
  };
  add("activity day", a.activity, b.activity);
  add("moment", a.moment, b.moment);
  add("todaySummary", a.today, b.today);
  print_table(std::cout, rows);
  fs::remove_all(scratch);
  return 0;
}
