#include "tovi/core/checked.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovi::core::checked {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr uint64_t kUMax = std::numeric_limits<uint64_t>::max();

TEST(Checked, SignedExtremesSaturate) {
  struct Case {
    char op;
    int64_t a, b, result;
  };
  const Case cases[] = {
      {'+', kMax, 1, kMax},
      {'+', kMin, -1, kMin},
      {'+', kMax, kMin, -1},
      {'+', kMax, kMax, kMax},
      {'+', kMin, kMin, kMin},
      {'+', 5, -7, -2},
      {'-', kMin, 1, kMin},
      {'-', kMax, -1, kMax},
      {'-', 0, kMin, kMax},
      {'-', -1, kMin, kMax},
      {'-', kMin, kMin, 0},
      {'-', kMax, kMin, kMax},
      {'-', kMin, kMax, kMin},
      {'*', kMax, 2, kMax},
      {'*', kMin, 2, kMin},
      {'*', kMin, -1, kMax},
      {'*', kMax, -2, kMin},
      {'*', -3, 4, -12},
      {'*', kMax / 86'400'000 + 1, 86'400'000, kMax},
      {'*', kMin / 86'400'000 - 1, 86'400'000, kMin},
  };
  for (const Case& c : cases) {
    const int64_t r = c.op == '+' ? add(c.a, c.b) : c.op == '-' ? sub(c.a, c.b) : mul(c.a, c.b);
    EXPECT_EQ(r, c.result) << c.a << ' ' << c.op << ' ' << c.b;
  }
}

TEST(Checked, UnsignedAndNarrowTypesSaturate) {
  EXPECT_EQ(add(kUMax, uint64_t{1}), kUMax);
  EXPECT_EQ(sub(uint64_t{0}, uint64_t{1}), 0u);
  EXPECT_EQ(mul(kUMax, uint64_t{2}), kUMax);
  EXPECT_EQ(add<uint8_t>(255, 1), 255);
  EXPECT_EQ(add<uint8_t>(254, 1), 255);
  EXPECT_EQ(clamp_cast<uint32_t>(kMax), std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(clamp_cast<uint32_t>(int64_t{-5}), 0u);
  EXPECT_EQ(clamp_cast<int64_t>(kUMax), kMax);
  EXPECT_EQ(clamp_cast<int32_t>(kMin), std::numeric_limits<int32_t>::min());
}

}  // namespace
}  // namespace tovi::core::checked
