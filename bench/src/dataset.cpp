/*
 * Builds and caches the benchmark data sets. days_spec describes a run of days ending on a fixed
 * last day. build_dataset feeds the generator either through the engine, timing each recorded
 * frame, or through BulkSink in large transactions. ensure_dataset builds into a .partial folder,
 * writes a meta.txt summary, then renames the folder into place. A folder with meta.txt therefore
 * counts as finished, and later calls only read that file.
 */
#include "tovi/bench/dataset.h"

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "tovi/bench/bulk_sink.h"
#include "tovi/bench/engine_adapter.h"
#include "tovi/bench/timed_sink.h"
#include "tovi/store/db.h"

namespace tovi::bench {

namespace fs = std::filesystem;

namespace {

// Frames committed per transaction on the bulk path.
constexpr int kFramesPerTransaction = 2'000;

// sys_days counts UTC days, so this is that day's UTC midnight in milliseconds since the epoch.
int64_t midnight_ms(std::chrono::year_month_day d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::sys_days(d).time_since_epoch())
      .count();
}

class ProgressLog {
 public:
  ProgressLog(std::ostream* log, int days) : log_(log), days_(days) {}
  void operator()(int done) const {
    if (!log_) return;
    // Logs every tenth day and the final day, so 365 days logs 10, 20, …, 360 and then 365.
    if (done % 10 != 0 && done != days_) return;
    *log_ << "  day " << done << "/" << days_ << " after " << static_cast<int>(w_.us() / 1e6)
          << " s" << std::endl;
  }

 private:
  std::ostream* log_;
  int days_;
  Stopwatch w_;
};

std::map<std::string, std::string> read_meta(const fs::path& file) {
  std::map<std::string, std::string> meta;
  std::ifstream in(file);
  std::string key, value;
  while (in >> key >> value) meta[key] = value;
  return meta;
}

struct Summary {
  int64_t frames = 0, first = 0, last = 0;
};

Summary summarize(const fs::path& data_dir) {
  auto c = store::db::Connection::open((data_dir / "tovi.sqlite").string());
  auto st = c.prepare(
      "SELECT COUNT(*), COALESCE(MIN(captured_at), 0), COALESCE(MAX(captured_at), 0) FROM frames");
  st.step_row();
  return Summary{st.int64(0), st.int64(1), st.int64(2)};
}

}  // namespace

DatasetSpec days_spec(int days, bool through_engine) {
  using namespace std::chrono;
  DatasetSpec spec;
  // 30 days is named month and 365 is named year; any other count, such as 7, becomes "7days".
  spec.name = days == 30 ? "month" : days == 365 ? "year" : std::to_string(days) + "days";
  spec.config.days = days;
  // The first day is days-1 days before the fixed last day, so the range ends on that day
  // inclusive.
  spec.config.first_day_ms =
      midnight_ms(year_month_day{sys_days{2025y / December / 31} - std::chrono::days{days - 1}});
  spec.through_engine = through_engine;
  return spec;
}

DatasetSpec month_spec() { return days_spec(30, true); }
DatasetSpec year_spec() { return days_spec(365, false); }

std::optional<Samples> build_dataset(const fs::path& data_dir, const DatasetSpec& spec,
                                     std::ostream* log) {
  Generator generator(spec.config);
  ProgressLog progress(log, spec.config.days);
  if (spec.through_engine) {
    EngineAdapter engine(data_dir.string());
    TimedSink sink(engine);
    generator.run(sink, std::ref(progress));
    // Only the engine path yields per-frame timing samples.
    return std::move(sink.samples);
  }
  fs::create_directories(data_dir / "segments");
  {
    BulkSink sink(data_dir, kFramesPerTransaction);
    generator.run(sink, std::ref(progress));
  }
  // One open through the engine leaves the folder as the engine keeps it.
  EngineAdapter{data_dir.string()};
  return std::nullopt;
}

Dataset ensure_dataset(const fs::path& root, const DatasetSpec& spec, std::ostream& log) {
  // The key includes the generator version, the day count and a "-bulk" suffix, so a 30-day engine
  // build named month becomes month-g<version>-d30, and changing any of these builds a new folder.
  const std::string key = spec.name + "-g" + std::to_string(kGeneratorVersion) + "-d" +
                          std::to_string(spec.config.days) + (spec.through_engine ? "" : "-bulk");
  const fs::path dir = root / key;
  const fs::path meta_file = dir / "meta.txt";
  Dataset ds;
  ds.spec = spec;
  ds.data_dir = dir / "data";
  if (!fs::exists(meta_file)) {
    const fs::path partial = root / (key + ".partial");
    // Clears what an interrupted build left behind before starting again.
    fs::remove_all(partial);
    fs::create_directories(partial / "data");
    log << "building the " << spec.name << " data set (" << spec.config.days << " days, "
        << (spec.through_engine ? "recorded through the engine" : "store write path, batched")
        << ") in " << dir << std::endl;
    Stopwatch w;
    const auto samples = build_dataset(partial / "data", spec, &log);
    const Summary s = summarize(partial / "data");
    std::ofstream out(partial / "meta.txt");
    out << "frames " << s.frames << "\nfirst_ms " << s.first << "\nlast_ms " << s.last
        << "\nbuild_seconds " << w.us() / 1e6 << "\n";
    if (samples) {
      out << "build_record_median_us " << samples->median() << "\nbuild_record_p99_us "
          << samples->quantile(0.99) << "\n";
    }
    out.close();
    // Removes any folder at the final path that lacks meta.txt, so the rename can take its place.
    fs::remove_all(dir);
    fs::rename(partial, dir);
  }
  const auto meta = read_meta(meta_file);
  // Missing keys give nullopt: the counts fall back to 0, while the timing figures stay empty for
  // bulk builds.
  auto num = [&](const char* k) -> std::optional<double> {
    auto it = meta.find(k);
    if (it == meta.end()) return std::nullopt;
    return std::stod(it->second);
  };
  ds.frames = static_cast<int64_t>(num("frames").value_or(0));
  ds.first_ms = static_cast<int64_t>(num("first_ms").value_or(0));
  ds.last_ms = static_cast<int64_t>(num("last_ms").value_or(0));
  ds.build_seconds = num("build_seconds").value_or(0);
  ds.build_record_median_us = num("build_record_median_us");
  ds.build_record_p99_us = num("build_record_p99_us");
  return ds;
}

}  // namespace tovi::bench
