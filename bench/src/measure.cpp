/*
 * Turns timing samples into summary figures and a text table. Samples hold microsecond durations,
 * quantile picks a nearest-rank value, and format_duration scales a value to µs, ms or s.
 * print_table lays rows out as a pipe-delimited table whose columns are as wide as their widest
 * cell, and compares each row with an optional baseline.
 */
#include "tovi/bench/measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>

namespace tovi::bench {

double Samples::quantile(double q) const {
  // An empty sample set reports 0 and does not fail.
  if (us_.empty()) return 0;
  std::vector<double> sorted = us_;
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank: n = 10 and q = 0.95 give ceil(9.5) = 10, which is index 9, the largest. q = 0
  // gives index 0.
  const double rank = std::ceil(q * static_cast<double>(sorted.size()));
  const size_t i = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return sorted[std::min(i, sorted.size() - 1)];
}

std::string format_duration(double us) {
  char buf[32];
  if (us < 1'000) {
    // Values under 10 µs keep two decimals, and values from 10 to 999 µs show none.
    std::snprintf(buf, sizeof buf, us < 10 ? "%.2f us" : "%.0f us", us);
  } else if (us < 1'000'000) {
    std::snprintf(buf, sizeof buf, "%.2f ms", us / 1'000);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f s", us / 1'000'000);
  }
  return buf;
}

void print_table(std::ostream& out, const std::vector<Row>& rows) {
  const std::vector<std::string> head = {"operation", "scale",           "runs",  "median", "tail",
                                         "target",    "baseline median", "ratio", "note"};
  std::vector<std::vector<std::string>> cells;
  for (const auto& r : rows) {
    // The label comes from the tail fraction: 0.99 becomes "p99".
    std::string tail = "p" + std::to_string(static_cast<int>(std::lround(r.tail * 100))) + " " +
                       format_duration(r.samples.quantile(r.tail));
    std::string base = "-", ratio = "-";
    if (r.baseline && !r.baseline->empty()) {
      base = format_duration(r.baseline->median());
      char buf[16];
      // The ratio is median over baseline median. The denominator is floored at 0.001 µs so a zero
      // baseline cannot divide by zero.
      std::snprintf(buf, sizeof buf, "%.2fx",
                    r.samples.median() / std::max(r.baseline->median(), 1e-3));
      ratio = buf;
    }
    cells.push_back({r.operation, r.scale, std::to_string(r.samples.count()),
                     format_duration(r.samples.median()), tail, r.target.empty() ? "-" : r.target,
                     base, ratio, r.note});
  }
  std::vector<size_t> width(head.size());
  for (size_t i = 0; i < head.size(); ++i) width[i] = head[i].size();
  for (const auto& row : cells)
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  auto line = [&](const std::vector<std::string>& row) {
    out << "|";
    for (size_t i = 0; i < row.size(); ++i) {
      out << ' ' << std::left << std::setw(static_cast<int>(width[i])) << row[i] << " |";
    }
    out << '\n';
  };
  line(head);
  out << "|";
  // Each dash run is w + 2 long, covering the space padding on either side of a cell.
  for (size_t w : width) out << std::string(w + 2, '-') << "|";
  out << '\n';
  for (const auto& row : cells) line(row);
}

}  // namespace tovi::bench
