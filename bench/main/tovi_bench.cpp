// tovi_bench [--year | --days N] [--data DIR] [--only TEXT] [--keep-scratch] [--build-only]
// [--no-index-merge]
//
// --no-index-merge records and erases on a copy whose full-text index is left as recording leaves
// it, without the merges the application runs while the user is away.
//
// Builds (or reuses) a data set of recorded history and prints one table: every measured engine
// operation with its median and tail latency, and where it makes sense the median of raw SQLite
// doing the core of the same work on the same data, and the ratio of the two.
//
// The engine is reached only through the application-side Engine class (EngineAdapter). The
// raw-SQLite baselines use the benchmark's own SQLite, so they run in phases of their own, never
// while the engine has the same database file open.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tovi/bench/baseline.h"
#include "tovi/bench/dataset.h"
#include "tovi/bench/engine_adapter.h"
#include "tovi/bench/measure.h"
#include "tovi/bench/rng.h"
#include "tovi/bench/text.h"
#include "tovi/bench/timed_sink.h"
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
  std::pair<int64_t, int64_t> widest_track;       // the newest range of at most 200,000 frames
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
  auto fts = [&](const std::string& q) {
    return tovi::core::query::parse(q, p.now_ms, offset).fts_match().value();
  };

  // A rare word: the least frequent word of the vocabulary that some line holds.
  std::string rare = words.word(ds.spec.config.vocabulary - 1);
  for (size_t rank = ds.spec.config.vocabulary - 1; rank > 1'000; rank -= 97) {
    if (bare_match(raw, tovi::core::query::quote_for_fts(words.word(rank))) > 0) {
      rare = words.word(rank);
      break;
    }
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
    p.widest_track.first = scalar(
        raw, "SELECT captured_at FROM frames ORDER BY captured_at DESC, id DESC LIMIT 1 OFFSET " +
                 std::to_string(kTrackLimit - 1));
  }
  p.widest_track_frames = static_cast<size_t>(scalar(
      raw,
      "SELECT COUNT(*) FROM frames WHERE captured_at >= " + std::to_string(p.widest_track.first) +
          " AND captured_at < " + std::to_string(p.widest_track.second)));

  Rng rng(42);
  const int64_t max_id = scalar(raw, "SELECT MAX(id) FROM frames");
  for (int i = 0; i < 60; ++i) {
    p.moment_ids.push_back(1 + static_cast<int64_t>(rng.below(static_cast<uint64_t>(max_id))));
  }

  using tovi::core::time::local_day_of;
  using tovi::core::time::midnight_of;
  const int64_t last_day = local_day_of(ds.last_ms, offset);
  p.heat_end = midnight_of(last_day + 1, ds.last_ms, offset);
  p.heat_42 = midnight_of(last_day + 1 - 42, ds.last_ms, offset);
  p.heat_170 = midnight_of(last_day + 1 - 170, ds.last_ms, offset);
  return p;
}

// The table under construction; with --only, just the operations whose label holds that text.
class Table {
 public:
  Table(std::string scale, std::string only) : scale_(std::move(scale)), only_(std::move(only)) {}
  bool wanted(const std::string& label) const {
    return only_.empty() || label.find(only_) != std::string::npos;
  }
  // Adds a row; `note` is asked for after the measurement, so it may describe the last answer.
  void add(const std::string& label, Samples s, const std::function<std::string()>& note,
           std::optional<Samples> base = std::nullopt, double tail = 0.95) {
    rows_.push_back(Row{label, scale_, std::move(s), tail, std::move(base), note()});
  }
  Row* find(const std::string& label) {
    for (auto& r : rows_)
      if (r.operation == label) return &r;
    return nullptr;
  }
  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::string scale_, only_;
  std::vector<Row> rows_;
};

// Runs `f(i)` at least `min_runs` and at most `max_runs` times (after `warmup` untimed runs),
// stopping early once `budget_s` seconds have gone.
Samples measure(int max_runs, int min_runs, double budget_s, int warmup,
                const std::function<void(int)>& f) {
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
class RecordingSink : public TimedSink {
 public:
  using TimedSink::TimedSink;
  int64_t record_frame(const GenFrame& frame) override {
    const int64_t id = TimedSink::record_frame(frame);
    frames.push_back(frame);
    return id;
  }
  std::vector<GenFrame> frames;
};

std::string count_note(size_t n, const char* what) { return std::to_string(n) + " " + what; }

// The full-text index's shape, from its structure record: how many segments an erased term is
// looked up in, and the pages they hold.
struct IndexShape {
  int64_t levels = 0, segments = 0, pages = 0;
  std::string text() const {
    return std::to_string(segments) + " segments, " + std::to_string(pages) + " pages";
  }
};

IndexShape index_shape(const fs::path& db_file) {
  auto c = db::Connection::open(db_file.string());
  auto st = c.prepare("SELECT block FROM text_lines_fts_data WHERE id = 10");
  st.step_row();
  const std::vector<uint8_t> b = st.blob(0);
  size_t i = 4;
  auto varint = [&]() -> int64_t {
    uint64_t v = 0;
    for (int k = 0; k < 9 && i < b.size(); ++k) {
      const uint8_t byte = b[i++];
      if (k == 8) return static_cast<int64_t>((v << 8) | byte);
      v = (v << 7) | (byte & 0x7F);
      if (!(byte & 0x80)) break;
    }
    return static_cast<int64_t>(v);
  };
  const bool v2 = b.size() > 8 && b[4] == 0xFF && b[5] == 0 && b[6] == 0 && b[7] == 1;
  if (v2) i += 4;
  IndexShape shape;
  shape.levels = varint();
  shape.segments = varint();
  varint();  // the write counter
  for (int64_t l = 0; l < shape.levels; ++l) {
    varint();  // segments being merged
    const int64_t n = varint();
    for (int64_t k = 0; k < n; ++k) {
      varint();
      const int64_t first = varint(), last = varint();
      shape.pages += last - first + 1;
      if (v2)
        for (int f = 0; f < 5; ++f) varint();
    }
  }
  return shape;
}

// CPU time of the calling thread so far, in microseconds: what an engine call costs itself,
// whatever else the machine is doing.
double thread_cpu_us() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Bytes this process has caused to be written to the disk so far (the engine's checkpoints
// included).
double written_bytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "write_bytes:") return value;
  }
  return 0;
}

// Merges the index step by step until the engine finds nothing left, as the application does
// while the user is away. Adds a row: the steps' times, with the total, the longest step (how
// long a frame arriving meanwhile waits), what was written and the index before and after.
void merge_index(Table& table, const std::string& label, const fs::path& dir) {
  const IndexShape before = index_shape(dir / "tovi.sqlite");
  const double written = written_bytes();
  Samples steps;
  double total_us = 0;
  const double cpu = thread_cpu_us();
  {
    EngineAdapter engine(dir.string());
    for (bool more = true; more;) {
      Stopwatch w;
      more = engine.compact_index();
      steps.add(w.us());
      total_us += w.us();
    }
  }
  const double cpu_us = thread_cpu_us() - cpu;
  const double wrote = written_bytes() - written;
  const IndexShape after = index_shape(dir / "tovi.sqlite");
  char note[256];
  std::snprintf(note, sizeof note,
                "%zu steps, %.1f s in all (CPU %.1f s), longest %s; wrote %.0f MB; %s -> %s",
                steps.count(), total_us / 1e6, cpu_us / 1e6,
                format_duration(steps.quantile(1)).c_str(), wrote / 1e6, before.text().c_str(),
                after.text().c_str());
  const std::string n = note;
  table.add(
      label, std::move(steps), [n] { return n; }, std::nullopt, 0.99);
}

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
  bool index_merge = true;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--year") {
      spec = year_spec();
    } else if (a == "--days" && i + 1 < argc) {
      spec = days_spec(std::atoi(argv[++i]), true);
    } else if (a == "--data" && i + 1 < argc) {
      root = argv[++i];
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--build-only") {
      build_only = true;
    } else if (a == "--keep-scratch") {
      keep_scratch = true;
    } else if (a == "--no-index-merge") {
      index_merge = false;
    } else {
      std::cerr << "usage: tovi_bench [--year | --days N] [--data DIR] [--only TEXT] "
                   "[--keep-scratch] [--build-only] [--no-index-merge]\n";
      return 2;
    }
  }

  const Dataset ds = ensure_dataset(root, spec, std::cerr);
  if (build_only) return 0;
  const fs::path db_file = ds.data_dir / "tovi.sqlite";
  Table table(ds.spec.name, only);

  // ---- Phase 1: raw SQLite on the data set: what to ask, and the read baselines. ----
  std::cerr << "planning and measuring the raw-SQLite baselines" << std::endl;
  Plan plan;
  std::map<std::string, Samples> base;
  {
    auto raw = open_raw(db_file);
    plan = make_plan(ds, raw);
    for (const auto& sc : plan.searches) {
      if (!table.wanted("search " + sc.label)) continue;
      base["search " + sc.label] =
          measure(20, 3, 10, 1, [&](int) { bare_match(raw, sc.expression); });
    }
    if (table.wanted("timelineTrack day")) {
      base["timelineTrack day"] = measure(20, 20, 10, 1, [&](int i) {
        const auto& d = plan.days[static_cast<size_t>(i) % plan.days.size()];
        bare_frames(raw, d.first, d.second);
      });
    }
    const std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> ranges = {
        {"timelineTrack widest", plan.widest_track},
        {"hourlyHeat 42 days", {plan.heat_42, plan.heat_end}},
        {"hourlyHeat 170 days", {plan.heat_170, plan.heat_end}},
    };
    for (const auto& [label, range] : ranges) {
      if (!table.wanted(label)) continue;
      base[label] =
          measure(10, 3, 10, 1, [&](int) { bare_frames(raw, range.first, range.second); });
    }
  }
  auto baseline = [&](const std::string& label) -> std::optional<Samples> {
    auto it = base.find(label);
    if (it == base.end()) return std::nullopt;
    return it->second;
  };

  // ---- Phase 2: the engine on the data set: opening and every read. ----
  size_t n = 0;  // the size of the last answer, for the notes
  std::cerr << "measuring the engine's reads" << std::endl;
  if (table.wanted("engine open")) {
    table.add("engine open",
              measure(10, 10, 30, 1, [&](int) { EngineAdapter engine(ds.data_dir.string()); }),
              [] { return "open and release"; });
  }
  if (table.wanted("storage, first call after opening")) {
    // The first figures of a session read every page of the counted indexes cold.
    Samples s;
    for (int i = 0; i < 5; ++i) {
      EngineAdapter engine(ds.data_dir.string());
      Stopwatch w;
      n = engine.storage();
      s.add(w.us());
    }
    table.add("storage, first call after opening", std::move(s),
              [&] { return count_note(n, "frames"); });
  }
  {
    EngineAdapter engine(ds.data_dir.string());
    if (table.wanted("evaluateFrame")) {
      const auto thumbs = thumbnails();
      int64_t now = plan.now_ms;
      table.add("evaluateFrame",
                measure(20'000, 20'000, 60, 200,
                        [&](int i) {
                          now += 2'000;
                          engine.evaluate_frame(thumbs[static_cast<size_t>(i) % thumbs.size()], now,
                                                i % 97 == 0);
                        }),
                [] { return "160x90 thumbnails"; });
    }
    for (const auto& sc : plan.searches) {
      const std::string label = "search " + sc.label;
      if (!table.wanted(label)) continue;
      size_t hits = 0;
      table.add(
          label, measure(20, 3, 20, 1, [&](int) { hits = engine.search(sc.query, 50, kZone); }),
          [&] { return count_note(hits, "hits: ") + sc.query; }, baseline(label));
    }
    if (table.wanted("timelineTrack day")) {
      table.add(
          "timelineTrack day",
          measure(20, 20, 20, 1,
                  [&](int i) {
                    const auto& d = plan.days[static_cast<size_t>(i) % plan.days.size()];
                    n = engine.timeline_track(d.first, d.second);
                  }),
          [&] { return count_note(n, "frames"); }, baseline("timelineTrack day"));
    }
    if (table.wanted("timelineTrack widest")) {
      table.add(
          "timelineTrack widest",
          measure(5, 3, 30, 1,
                  [&](int) {
                    n = engine.timeline_track(plan.widest_track.first, plan.widest_track.second);
                  }),
          [&] { return count_note(n, "frames"); }, baseline("timelineTrack widest"));
    }
    for (const auto& [label, from] :
         {std::pair<std::string, int64_t>{"hourlyHeat 42 days", plan.heat_42},
          {"hourlyHeat 170 days", plan.heat_170}}) {
      if (!table.wanted(label)) continue;
      table.add(
          label,
          measure(10, 3, 20, 1, [&](int) { n = engine.hourly_heat(from, plan.heat_end, kZone); }),
          [&] { return count_note(n, "days"); }, baseline(label));
    }
    if (table.wanted("moment")) {
      table.add("moment",
                measure(50, 50, 20, 5,
                        [&](int i) {
                          n = engine.moment(
                              plan.moment_ids[static_cast<size_t>(i) % plan.moment_ids.size()],
                              kZone);
                        }),
                [&] { return count_note(n, "lines (last)"); });
    }
    if (table.wanted("todaySummary")) {
      int64_t on_screen = 0;
      table.add("todaySummary",
                measure(20, 20, 20, 1,
                        [&](int) { on_screen = engine.today_summary(plan.now_ms, kZone, 48); }),
                [&] { return std::to_string(on_screen / 60'000) + " min on screen"; });
    }
    if (table.wanted("storage")) {
      table.add("storage", measure(20, 20, 20, 1, [&](int) { n = engine.storage(); }),
                [&] { return count_note(n, "frames"); });
    }
    if (table.wanted("retentionPlan")) {
      table.add("retentionPlan",
                measure(20, 20, 20, 1, [&](int) { n = engine.retention_plan(plan.now_ms); }),
                [&] { return count_note(n, "actions"); });
    }
  }

  // ---- Phase 3: a copy recording one more day through the engine, then erasing. ----
  const fs::path scratch = root / "scratch";
  const std::string record_label = "recordFrame (append a day)";
  const bool record = table.wanted(record_label), erase = table.wanted("erase last hour");
  std::vector<GenFrame> appended;
  const bool merges = (erase || table.wanted("index merge")) && index_merge;
  GenConfig next = ds.spec.config;
  next.first_day_ms = ds.spec.config.first_day_ms + ds.spec.config.days * kDayMs;
  next.days = 1;
  next.seed = ds.spec.config.seed + 1000;
  const int64_t day_end = next.first_day_ms + next.active_from_ms + next.active_ms;
  // Records the day on a fresh copy in `dir`, with the index merges of the idle moments before
  // and after it or without; then erases its last six hours one at a time.
  std::vector<std::string> erase_notes;  // the erases' index, CPU time and spread, each run
  const auto record_and_erase = [&](const fs::path& dir, bool merged) -> Samples {
    copy_data(ds.data_dir, dir);
    // A memory kept by the application has had its index merged whenever the user was away;
    // the data set, written in bulk, has not: the first merge catches up once.
    if (merged) {
      std::cerr << "merging the index as after a year of idle moments" << std::endl;
      merge_index(table, "index merge, catching up once", dir);
    }
    std::cerr << "recording one more day on a copy" << std::endl;
    {
      EngineAdapter engine(dir.string());
      RecordingSink sink(engine);
      Generator(next).run(sink);
      if (record && merged == merges) {
        appended = std::move(sink.frames);
        // Its baseline is measured below, once the engine is closed.
        table.add(
            record_label, std::move(sink.samples),
            [&] { return count_note(appended.size(), "frames"); }, std::nullopt, 0.99);
      }
    }
    if (merged) {
      std::cerr << "merging the index after the day, as while the user is away" << std::endl;
      merge_index(table, "index merge after a day (while away)", dir);
    }
    if (!erase) return {};
    const IndexShape shape = index_shape(dir / "tovi.sqlite");
    EngineAdapter engine(dir.string());
    std::cerr << "erasing the last six hours" << std::endl;
    Samples cpu;
    std::string each;
    Samples wall = measure(6, 6, 60, 0, [&](int i) {
      const double started = thread_cpu_us();
      Stopwatch w;
      n = engine.erase(day_end - (i + 1) * kHourMs, day_end - i * kHourMs);
      const double spent = thread_cpu_us() - started;
      char run[48];
      std::snprintf(run, sizeof run, "%s%.2f/%.2f", each.empty() ? "" : " ", w.us() / 1e6,
                    spent / 1e6);
      each += run;
      cpu.add(spent);
    });
    erase_notes.push_back(std::string(merged ? "merged " : "as recorded ") + shape.text() +
                          ": CPU median " + format_duration(cpu.median()) + ", each wall/CPU (s) " +
                          each);
    return wall;
  };
  if (record || erase || merges) {
    Samples erased = record_and_erase(scratch / "engine", merges);
    if (erase) {
      // The bare baseline: the same erases on an index as recording leaves it.
      std::optional<Samples> unmerged;
      if (merges) {
        fs::remove_all(scratch / "engine");
        unmerged = record_and_erase(scratch / "unmerged", false);
      }
      table.add(
          "erase last hour", std::move(erased),
          [&] {
            std::string note = count_note(n, "frames (last)");
            for (const auto& e : erase_notes) note += "; " + e;
            return note;
          },
          std::move(unmerged));
    }
  }
  if (record) {
    std::cerr << "measuring the bare-insert baseline on another copy" << std::endl;
    copy_data(ds.data_dir, scratch / "raw");
    auto raw = open_raw(scratch / "raw" / "tovi.sqlite");
    BareFrameWriter writer(raw);
    Samples s;
    for (const auto& f : appended) s.add(writer.write(f));
    table.find(record_label)->baseline = std::move(s);
  }
  if (!keep_scratch) fs::remove_all(scratch);

  std::cout << "\n"
            << ds.frames << " frames from " << date_of(ds.first_ms) << " to " << date_of(ds.last_ms)
            << ", " << fs::file_size(db_file) / 1'000'000 << " MB database, built in "
            << static_cast<int>(ds.build_seconds) << " s";
  if (ds.build_record_median_us) {
    std::cout << "; recordFrame while building it from empty: median "
              << format_duration(*ds.build_record_median_us) << ", p99 "
              << format_duration(*ds.build_record_p99_us);
  }
  std::cout << "\n\n";
  // The figures asked of the engine at a year of history.
  const std::map<std::string, std::string> targets = {
      {"search common word", "p95 <= 50 ms"},
      {"search 1-letter prefix", "p95 <= 150 ms"},
      {"storage, first call after opening", "p95 <= 100 ms"},
      {"storage", "<= 10 ms"},
      {"recordFrame (append a day)", "p99 <= 10 ms"},
      {"erase last hour", "<= 3 s"},
  };
  std::vector<Row> rows = table.rows();
  if (ds.spec.name == "year") {
    for (auto& r : rows) {
      if (const auto it = targets.find(r.operation); it != targets.end()) r.target = it->second;
    }
  }
  print_table(std::cout, rows);
  return 0;
}
