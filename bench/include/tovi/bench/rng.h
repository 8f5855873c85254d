#pragma once
// Deterministic random numbers for the data generator. The standard library's distributions
// differ between implementations, so these are spelled out: a data set is the same wherever it
// is built.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovi::bench {

// xoshiro256** seeded through splitmix64.
class Rng {
 public:
  explicit Rng(uint64_t seed);

  uint64_t next();
  // Uniform in [0, n); n > 0.
  uint64_t below(uint64_t n);
  // Uniform in [lo, hi].
  int64_t between(int64_t lo, int64_t hi);
  // Uniform in [0, 1).
  double unit();
  bool chance(double p) { return unit() < p; }

 private:
  uint64_t s_[4];
};

// Ranks 0..n-1 drawn with probability proportional to 1 / (rank + 1)^exponent.
class Zipf {
 public:
  Zipf(size_t n, double exponent);
  size_t draw(Rng& rng) const;
  size_t size() const { return cumulative_.size(); }

 private:
  std::vector<double> cumulative_;
};

}  // namespace tovi::bench
