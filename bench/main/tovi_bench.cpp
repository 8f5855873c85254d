// tovi_bench [--year | --days N] [--data DIR]
// Builds (or reuses) a data set and prints one table of the engine's operations on it.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tovi/bench/dataset.h"

int main(int argc, char** argv) {
  using namespace tovi::bench;
  namespace fs = std::filesystem;
  DatasetSpec spec = month_spec();
  fs::path root = fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "bench-data";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--year") {
      spec = year_spec();
    } else if (a == "--days" && i + 1 < argc) {
      spec = days_spec(std::atoi(argv[++i]), true);
    } else if (a == "--bulk-days" && i + 1 < argc) {
      spec = days_spec(std::atoi(argv[++i]), false);
    } else if (a == "--data" && i + 1 < argc) {
      root = argv[++i];
    } else {
      std::cerr << "usage: tovi_bench [--year | --days N | --bulk-days N] [--data DIR]\n";
      return 2;
    }
  }
  const Dataset ds = ensure_dataset(root, spec, std::cerr);
  std::cout << ds.frames << " frames, built in " << ds.build_seconds << " s\n";
  if (ds.build_record_median_us) std::cout << "record median " << *ds.build_record_median_us << " p99 " << *ds.build_record_p99_us << "\n";
  return 0;
}
