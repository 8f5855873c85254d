#pragma once
// Bench data sets, built once and cached: a month recorded through the engine, a year through
// the store's write path in big transactions. A data set lives in
// <root>/<name>-g<generator version>-d<days>/ with the engine's data directory in data/ and what
// the build learned in meta.txt; a build that did not finish leaves no such folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "tovi/bench/generator.h"
#include "tovi/bench/measure.h"

namespace tovi::bench {

// Bumped whenever the generator's output changes, so stale caches are not reused.
inline constexpr int kGeneratorVersion = 1;

struct DatasetSpec {
  std::string name;
  GenConfig config;
  bool through_engine = true;  // false: the store's write path, many frames per transaction
};

// 30 days ending 2025-12-31, recorded through the engine.
DatasetSpec month_spec();
// 365 days of 2025, through the store's write path.
DatasetSpec year_spec();
// `days` days ending 2025-12-31.
DatasetSpec days_spec(int days, bool through_engine);

struct Dataset {
  DatasetSpec spec;
  std::filesystem::path data_dir;
  int64_t frames = 0;
  int64_t first_ms = 0;  // first capture
  int64_t last_ms = 0;   // last capture
  double build_seconds = 0;
  // recordFrame while the database grew from empty (data sets recorded through the engine).
  std::optional<double> build_record_median_us;
  std::optional<double> build_record_p99_us;
};

// The cached data set, built first when missing.
Dataset ensure_dataset(const std::filesystem::path& root, const DatasetSpec& spec,
                       std::ostream& log);

// Builds `spec` into `data_dir` (which must not hold a database yet). Returns the recordFrame
// samples when the build went through the engine.
std::optional<Samples> build_dataset(const std::filesystem::path& data_dir, const DatasetSpec& spec,
                                     std::ostream* log);

}  // namespace tovi::bench
