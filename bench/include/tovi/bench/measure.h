#pragma once
// Timing samples and the result table.
#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tovi::bench {

// Durations in microseconds.
class Samples {
 public:
  void add(double us) { us_.push_back(us); }
  size_t count() const { return us_.size(); }
  bool empty() const { return us_.empty(); }
  // Nearest-rank quantile, q in [0, 1].
  double quantile(double q) const;
  double median() const { return quantile(0.5); }

 private:
  std::vector<double> us_;
};

class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double us() const {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Runs `f` `warmup` times untimed, then `runs` times timed.
template <class F>
Samples time_runs(int runs, int warmup, F&& f) {
  for (int i = 0; i < warmup; ++i) f(i);
  Samples s;
  for (int i = 0; i < runs; ++i) {
    Stopwatch w;
    f(i);
    s.add(w.us());
  }
  return s;
}

struct Row {
  std::string operation;
  std::string scale;
  Samples samples;
  double tail = 0.95;               // the quantile shown beside the median
  std::optional<Samples> baseline;  // raw SQLite doing the same core work
  std::string note;                 // e.g. the answer's size
  std::string target;               // the figure asked for, e.g. "p95 <= 100 ms"; empty: none
};

void print_table(std::ostream& out, const std::vector<Row>& rows);

// "812 us", "4.21 ms", "1.30 s".
std::string format_duration(double us);

}  // namespace tovi::bench
