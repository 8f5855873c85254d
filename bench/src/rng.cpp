/*
 * Deterministic random numbers. A splitmix step expands the seed into four state words, next()
 * advances that state in the xoshiro256** manner, and below, between and unit derive bounded
 * integers and doubles from it. Zipf samples ranks by binary search in a table of cumulative
 * weights.
 */
#include "tovi/bench/rng.h"

#include <algorithm>
#include <cmath>

namespace tovi::bench {

namespace {

uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Rng::Rng(uint64_t seed) {
  for (auto& s : s_) s = splitmix(seed);
}

uint64_t Rng::next() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

uint64_t Rng::below(uint64_t n) {
  // Multiply-shift; the bias is far below anything a benchmark could notice.
  return static_cast<uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
}

int64_t Rng::between(int64_t lo, int64_t hi) {
  // Both ends are inclusive: between(5, 15) yields one of 11 values.
  return lo + static_cast<int64_t>(below(static_cast<uint64_t>(hi - lo) + 1));
}

// The top 53 bits scaled by 2⁻⁵³ give a double in [0, 1).
double Rng::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

Zipf::Zipf(size_t n, double exponent) {
  cumulative_.reserve(n);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    // Rank i has weight 1/(i+1)^exponent; with exponent 1, rank 0 is twice as likely as rank 1.
    sum += 1.0 / std::pow(static_cast<double>(i + 1), exponent);
    cumulative_.push_back(sum);
  }
}

size_t Zipf::draw(Rng& rng) const {
  const double u = rng.unit() * cumulative_.back();
  const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
  // n must be above zero; the min catches u rounding up to the total.
  return std::min(static_cast<size_t>(it - cumulative_.begin()), cumulative_.size() - 1);
}

}  // namespace tovi::bench
