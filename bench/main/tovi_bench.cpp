// tovi_bench [--year | --days N] [--data DIR] [--keep-scratch] [--build-only]
//
// Builds (or reuses) a data set of recorded history and prints one table: every measured engine
// operation with its median and tail latency, and where it makes sense the median of raw SQLite
// doing the core of the same work on the same data, and the ratio of the two.
//
// The engine is reached only through the application-side Engine class (EngineAdapter). The
// raw-SQLite baselines use the benchmark's own SQLite, so they run in phases of their own, never
// while the engine has the same database file open.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tovi/bench/baseline.h"
#include "tovi/bench/dataset.h"
#include "tovi/bench/engine_adapter.h"
#include "tovi/bench/measure.h"
#include "tovi/bench/rng.h"
#include "tovi/bench/text.h"
#include "tovi/core/query.h"
#include "tovi/core/time.h"
#include "tovi/core/zone.h"

namespace {

using namespace tovi::bench;
namespace fs = std::filesystem;
namespace db = tovi::store::db;

constexpr const char* kZone = "Europe/Berlin";
constexpr int64_t kHourMs = 3'600'000;
constexpr int64_t kDayMs = 86'400'000;
constexpr size_t kTrackLimit = 200'000;

struct SearchCase {
  std::string label;
  std::string query;
  std::string expression;  // what the engine hands to FTS5
};

// Everything the measured calls need, decided before the engine opens.
struct Plan {
  std::vector<SearchCase> searches;
  std::vector<std::pair<int64_t, int64_t>> days;  // recent active days, [start, end)
  std::pair<int64_t, int64_t> widest_track;      // the newest range of at most 200,000 frames
  size_t widest_track_frames = 0;
  std::vector<int64_t> moment_ids;
  int64_t now_ms = 0;
  int64_t heat_end = 0, heat_42 = 0, heat_170 = 0;  // local midnights
};

std::string date_of(int64_t ms) { return date_text(ms); }

int64_t scalar(db::Connection& c, const std::string& sql) {
  auto st = c.prepare(sql);
  st.step_row();
  return st.int64(0);
}

Plan make_plan(const Dataset& ds, db::Connection& raw) {
  Plan p;
  Generator words(ds.spec.config);
  const auto offset = *tovi::core::time::zone_offsets(kZone);
  p.now_ms = ds.last_ms + 60'000;
  auto fts = [&](const std::string& q) { return tovi::core::query::parse(q, p.now_ms, offset).fts_match().value(); };

  // A rare word: the first from rank 30,000 on that some, but few, lines hold.
  std::string rare;
  for (size_t rank = 30'000; rank < ds.spec.config.vocabulary && rare.empty(); rank += 97) {
    const size_t n = bare_match(raw, tovi::core::query::quote_for_fts(words.word(rank)));
    if (n >= 1 && n <= 40) rare = words.word(rank);
  }
  const std::string mid = words.word(300);
  const std::string since = "since:" + date_of(ds.last_ms - 7 * kDayMs);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rare word", rare},
      {"common word", words.word(0)},
      {"two words", words.word(40) + " " + words.word(90)},
      {"quoted phrase", "\"release checklist\""},
      {"1-letter prefix", "s"},
      {"2-letter prefix", "co"},
      {"app: filter", "app:Slack " + mid},
      {"since: filter", since + " " + mid},
  };
  for (const auto& [label, q] : cases) p.searches.push_back({label, q, fts(q)});

  const GenConfig& g = ds.spec.config;
  for (int d = std::max(0, g.days - 20); d < g.days; ++d) {
    const int64_t midnight = g.first_day_ms + d * kDayMs;
    p.days.emplace_back(midnight, midnight + kDayMs);
  }
  p.widest_track = {ds.first_ms, ds.last_ms + 1};
  if (static_cast<size_t>(ds.frames) > kTrackLimit) {
    p.widest_track.first = scalar(raw, "SELECT captured_at FROM frames ORDER BY captured_at DESC, id DESC LIMIT 1 OFFSET " +
                                           std::to_string(kTrackLimit - 1));
  }
  p.widest_track_frames = static_cast<size_t>(scalar(
      raw, "SELECT COUNT(*) FROM frames WHERE captured_at >= " + std::to_string(p.widest_track.first) +
               " AND captured_at < " + std::to_string(p.widest_track.second)));

  Rng rng(42);
  const int64_t max_id = scalar(raw, "SELECT MAX(id) FROM frames");
  for (int i = 0; i < 60; ++i) p.moment_ids.push_back(1 + static_cast<int64_t>(rng.below(static_cast<uint64_t>(max_id))));

  using tovi::core::time::local_day_of;
  using tovi::core::time::midnight_of;
  const int64_t last_day = local_day_of(ds.last_ms, offset);
  p.heat_end = midnight_of(last_day + 1, ds.last_ms, offset);
  p.heat_42 = midnight_of(last_day + 1 - 42, ds.last_ms, offset);
  p.heat_170 = midnight_of(last_day + 1 - 170, ds.last_ms, offset);
  return p;
}

// Runs `f(i)` at least `min_runs` and at most `max_runs` times (after `warmup` untimed runs),
// stopping early once `budget_s` seconds have gone.
Samples measure(int max_runs, int min_runs, double budget_s, int warmup, const std::function<void(int)>& f) {
  for (int i = 0; i < warmup; ++i) f(i);
  Samples s;
  Stopwatch total;
  for (int i = 0; i < max_runs; ++i) {
    if (i >= min_runs && total.us() > budget_s * 1e6) break;
    Stopwatch w;
    f(i);
    s.add(w.us());
  }
  return s;
}

std::vector<Thumbnail> thumbnails() {
  Rng rng(9);
  Thumbnail base{160, 90, std::vector<uint8_t>(160 * 90)};
  for (auto& b : base.luma) b = static_cast<uint8_t>(rng.below(256));
  std::vector<Thumbnail> out;
  for (int i = 0; i < 64; ++i) {
    Thumbnail t = base;
    // Some captures change nothing, some a few blocks, some much of the screen.
    const int blocks = i % 4 == 0 ? 0 : i % 4 == 1 ? 2 : i % 4 == 2 ? 20 : 80;
    for (int b = 0; b < blocks; ++b) {
      const size_t x = rng.below(150), y = 10 + rng.below(70);
      for (size_t dy = 0; dy < 10; ++dy)
        for (size_t dx = 0; dx < 10; ++dx) t.luma[(y + dy) * 160 + x + dx] ^= 0x5A;
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Times every recorded frame and keeps a copy of each for the baseline.
class RecordingSink : public EngineSink {
 public:
  using EngineSink::EngineSink;
  int64_t record_frame(const GenFrame& frame) override {
    Stopwatch w;
    const int64_t id = EngineSink::record_frame(frame);
    samples.add(w.us());
    frames.push_back(frame);
    return id;
  }
  Samples samples;
  std::vector<GenFrame> frames;
};

std::string count_note(size_t n, const char* what) { return std::to_string(n) + " " + what; }

void copy_data(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

}  // namespace

int main(int argc, char** argv) {
  DatasetSpec spec = month_spec();
  fs::path root = fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "bench-data";
  bool keep_scratch = false;
  bool build_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--year") {
      spec = year_spec();
    } else if (a == "--days" && i + 1 < argc) {
      spec = days_spec(std::atoi(argv[++i]), true);
    } else if (a == "--data" && i + 1 < argc) {
      root = argv[++i];
    } else if (a == "--build-only") {
      build_only = true;
    } else if (a == "--keep-scratch") {
      keep_scratch = true;
    } else {
      std::cerr << "usage: tovi_bench [--year | --days N] [--data DIR] [--keep-scratch] [--build-only]\n";
      return 2;
    }
  }

  const Dataset ds = ensure_dataset(root, spec, std::cerr);
  if (build_only) return 0;
  const fs::path db_file = ds.data_dir / "tovi.sqlite";
  const std::string scale = ds.spec.name;
  std::vector<Row> rows;
  auto add = [&](std::string op, Samples s, std::string note, std::optional<Samples> base = std::nullopt,
                 double tail = 0.95) {
    rows.push_back(Row{std::move(op), scale, std::move(s), tail, std::move(base), std::move(note)});
  };
  // Measures first, then asks for the note (which describes the last answer).
  auto run = [&](std::string op, Samples s, const std::function<std::string()>& note,
                 std::optional<Samples> base = std::nullopt) { add(std::move(op), std::move(s), note(), std::move(base)); };

  // ---- Phase 1: raw SQLite on the data set: what to ask, and the read baselines. ----
  std::cerr << "planning and measuring the raw-SQLite baselines" << std::endl;
  Plan plan;
  std::vector<Samples> search_base;
  Samples day_base, widest_base, heat42_base, heat170_base;
  {
    auto raw = open_raw(db_file);
    plan = make_plan(ds, raw);
    for (const auto& sc : plan.searches) {
      search_base.push_back(measure(20, 3, 10, 1, [&](int) { bare_match(raw, sc.expression); }));
    }
    day_base = measure(20, 20, 10, 1, [&](int i) {
      const auto& d = plan.days[static_cast<size_t>(i) % plan.days.size()];
      bare_frames(raw, d.first, d.second);
    });
    widest_base = measure(5, 3, 10, 1, [&](int) { bare_frames(raw, plan.widest_track.first, plan.widest_track.second); });
    heat42_base = measure(10, 3, 10, 1, [&](int) { bare_frames(raw, plan.heat_42, plan.heat_end); });
    heat170_base = measure(10, 3, 10, 1, [&](int) { bare_frames(raw, plan.heat_170, plan.heat_end); });
  }

  // ---- Phase 2: the engine on the data set: opening and every read. ----
  std::cerr << "measuring the engine's reads" << std::endl;
  add("engine open", measure(10, 10, 30, 1, [&](int) { EngineAdapter engine(ds.data_dir.string()); }),
      "open and release");
  {
    EngineAdapter engine(ds.data_dir.string());
    {
      const auto thumbs = thumbnails();
      int64_t now = plan.now_ms;
      add("evaluateFrame", measure(20'000, 20'000, 60, 200, [&](int i) {
            now += 2'000;
            engine.evaluate_frame(thumbs[static_cast<size_t>(i) % thumbs.size()], now, i % 97 == 0);
          }),
          "160x90 thumbnails");
    }
    for (size_t i = 0; i < plan.searches.size(); ++i) {
      const auto& sc = plan.searches[i];
      size_t hits = 0;
      Samples s = measure(20, 3, 20, 1, [&](int) { hits = engine.search(sc.query, 50, kZone); });
      add("search " + sc.label, std::move(s), count_note(hits, "hits: ") + sc.query, search_base[i]);
    }
    size_t frames = 0;
    run("timelineTrack day",
        measure(20, 20, 20, 1, [&](int i) {
          const auto& d = plan.days[static_cast<size_t>(i) % plan.days.size()];
          frames = engine.timeline_track(d.first, d.second);
        }),
        [&] { return count_note(frames, "frames"); }, day_base);
    run("timelineTrack widest", measure(5, 3, 30, 1, [&](int) {
          frames = engine.timeline_track(plan.widest_track.first, plan.widest_track.second);
        }),
        [&] { return count_note(frames, "frames"); }, widest_base);
    size_t days = 0;
    run("hourlyHeat 42 days", measure(10, 3, 20, 1, [&](int) { days = engine.hourly_heat(plan.heat_42, plan.heat_end, kZone); }),
        [&] { return count_note(days, "days"); }, heat42_base);
    run("hourlyHeat 170 days",
        measure(10, 3, 20, 1, [&](int) { days = engine.hourly_heat(plan.heat_170, plan.heat_end, kZone); }),
        [&] { return count_note(days, "days"); }, heat170_base);
    size_t lines = 0;
    run("moment", measure(50, 50, 20, 5, [&](int i) {
          lines = engine.moment(plan.moment_ids[static_cast<size_t>(i) % plan.moment_ids.size()], kZone);
        }),
        [&] { return count_note(lines, "lines (last)"); });
    int64_t on_screen = 0;
    run("todaySummary", measure(20, 20, 20, 1, [&](int) { on_screen = engine.today_summary(plan.now_ms, kZone, 48); }),
        [&] { return std::to_string(on_screen / 60'000) + " min on screen"; });
    uint64_t stored = 0;
    run("storage", measure(20, 20, 20, 1, [&](int) { stored = engine.storage(); }), [&] { return count_note(stored, "frames"); });
    size_t actions = 0;
    run("retentionPlan", measure(20, 20, 20, 1, [&](int) { actions = engine.retention_plan(plan.now_ms); }),
        [&] { return count_note(actions, "actions"); });
  }

  // ---- Phase 3: a copy recording one more day through the engine, then erasing. ----
  const fs::path scratch = root / "scratch";
  std::cerr << "recording one more day on a copy" << std::endl;
  copy_data(ds.data_dir, scratch / "engine");
  GenConfig next = ds.spec.config;
  next.first_day_ms = ds.spec.config.first_day_ms + ds.spec.config.days * kDayMs;
  next.days = 1;
  next.seed = ds.spec.config.seed + 1000;
  std::vector<GenFrame> appended;
  {
    EngineAdapter engine((scratch / "engine").string());
    RecordingSink sink(engine);
    Generator(next).run(sink);
    appended = std::move(sink.frames);
    Samples record = std::move(sink.samples);
    // Baseline measured below; the row is completed then.
    add("recordFrame (append a day)", std::move(record), count_note(appended.size(), "frames"), std::nullopt, 0.99);
    const int64_t end = next.first_day_ms + next.active_from_ms + next.active_ms;
    uint64_t removed = 0;
    run("erase last hour", measure(6, 6, 60, 0, [&](int i) {
          removed = engine.erase(end - (i + 1) * kHourMs, end - i * kHourMs);
        }),
        [&] { return count_note(removed, "frames (last)"); });
  }
  std::cerr << "measuring the bare-insert baseline on another copy" << std::endl;
  copy_data(ds.data_dir, scratch / "raw");
  {
    auto raw = open_raw(scratch / "raw" / "tovi.sqlite");
    BareFrameWriter writer(raw);
    Samples base;
    for (const auto& f : appended) base.add(writer.write(f));
    for (auto& r : rows)
      if (r.operation == "recordFrame (append a day)") r.baseline = std::move(base);
  }
  if (!keep_scratch) fs::remove_all(scratch);
  std::cout << "\n" << ds.frames << " frames from " << date_of(ds.first_ms) << " to " << date_of(ds.last_ms) << ", "
            << fs::file_size(db_file) / 1'000'000 << " MB database, built in " << static_cast<int>(ds.build_seconds)
            << " s";
  if (ds.build_record_median_us) {
    std::cout << "; recordFrame while building it from empty: median " << format_duration(*ds.build_record_median_us)
              << ", p99 " << format_duration(*ds.build_record_p99_us);
  }
  std::cout << "\n\n";
  print_table(std::cout, rows);
  return 0;
}
