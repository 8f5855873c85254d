#include "tovi/core/diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "tovi/core/error.h"

namespace tovi::core::diff {
namespace {

constexpr uint32_t kW = 160;
constexpr uint32_t kH = 90;
constexpr uint32_t kTopRows = 3;  // floor(0.04 * 90)

Thumbnail flat(uint8_t value, uint32_t w = kW, uint32_t h = kH) {
  return Thumbnail::create(w, h, std::vector<uint8_t>(size_t{w} * h, value));
}

// Adds `delta` to every pixel of the compared block at (band, column).
void bump_block(Thumbnail& t, uint32_t band, uint32_t column, uint8_t delta) {
  for (uint32_t y = kTopRows + band * 10; y < std::min(kH, kTopRows + band * 10 + 10); ++y) {
    for (uint32_t x = column * 10; x < column * 10 + 10; ++x) t.luma[y * kW + x] += delta;
  }
}

// The first `n` compared blocks, row of blocks by row of blocks, changed by 255.
Thumbnail with_changed_blocks(uint32_t n) {
  Thumbnail t = flat(0);
  for (uint32_t i = 0; i < n; ++i) bump_block(t, i / 16, i % 16, 255);
  return t;
}

TEST(Thumbnail, ValidationTexts) {
  struct Case {
    uint32_t w, h;
    size_t bytes;
    std::string message;
  };
  const Case cases[] = {
      {0, 90, 0, "invalid thumbnail: dimensions must be non-zero, got 0x90"},
      {160, 0, 0, "invalid thumbnail: dimensions must be non-zero, got 160x0"},
      {160, 90, 14399, "invalid thumbnail: luma buffer has 14399 bytes, expected 14400 for 160x90"},
      // The product is taken in 64 bits, not wrapped to 32.
      {65536, 65536, 1,
       "invalid thumbnail: luma buffer has 1 bytes, expected 4294967296 for 65536x65536"},
  };
  for (const Case& c : cases) {
    try {
      Thumbnail::create(c.w, c.h, std::vector<uint8_t>(c.bytes));
      ADD_FAILURE() << c.message;
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), CoreError::Kind::InvalidThumbnail);
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_NO_THROW(Thumbnail::create(1, 1, {7}));
}

TEST(ChangeRatio, CountsBlocksBelowTheTopBand) {
  const KeepPolicy policy;
  const Thumbnail base = flat(0);

  Thumbnail top_only = flat(0);
  for (uint32_t i = 0; i < kTopRows * kW; ++i) top_only.luma[i] = 255;
  EXPECT_EQ(policy.change_ratio(base, top_only), 0.0f);

  const float one = policy.change_ratio(base, with_changed_blocks(1));
  EXPECT_FLOAT_EQ(one, 1.0f / 144.0f);
  EXPECT_GE(one, policy.minor_ratio);
  EXPECT_LT(one, policy.major_ratio);
  EXPECT_GE(policy.change_ratio(base, with_changed_blocks(12)), policy.major_ratio);
  EXPECT_LT(policy.change_ratio(base, with_changed_blocks(11)), policy.major_ratio);

  // The last band holds 7 rows and still counts as whole blocks.
  Thumbnail bottom = flat(0);
  bump_block(bottom, 8, 15, 255);
  EXPECT_FLOAT_EQ(policy.change_ratio(base, bottom), 1.0f / 144.0f);
}

TEST(ChangeRatio, BlockThresholdIsStrict) {
  const KeepPolicy policy;
  const Thumbnail base = flat(10);
  // A full block differing by 6 everywhere sums to exactly 600: not changed. One more: changed.
  Thumbnail at = base;
  bump_block(at, 0, 0, 6);
  EXPECT_EQ(policy.change_ratio(base, at), 0.0f);
  Thumbnail above = at;
  above.luma[kTopRows * kW] += 1;
  EXPECT_FLOAT_EQ(policy.change_ratio(base, above), 1.0f / 144.0f);
  // Differences count both ways.
  EXPECT_FLOAT_EQ(policy.change_ratio(above, base), 1.0f / 144.0f);
}

TEST(ChangeRatio, DegenerateInputsNeverReadOutOfBounds) {
  const KeepPolicy policy;
  const Thumbnail a = flat(0);
  EXPECT_EQ(policy.change_ratio(a, flat(0, 90, 160)), 1.0f);

  Thumbnail short_buffer = flat(255);
  short_buffer.luma.resize(100);  // hand-built, not validated
  EXPECT_EQ(policy.change_ratio(a, short_buffer), 1.0f);
  EXPECT_EQ(policy.change_ratio(Thumbnail{}, Thumbnail{}), 0.0f);

  KeepPolicy zero_blocks;
  zero_blocks.block_size = 0;
  EXPECT_EQ(zero_blocks.change_ratio(a, a), 1.0f);

  KeepPolicy whole_band;
  whole_band.top_band = 1.0f;
  EXPECT_EQ(whole_band.change_ratio(a, flat(255)), 0.0f);

  KeepPolicy no_band;
  no_band.top_band = std::numeric_limits<float>::quiet_NaN();
  Thumbnail top_row = flat(0);
  for (uint32_t x = 0; x < 10; ++x) top_row.luma[x] = 255;
  // 9 bands of 10 rows, 16 columns of blocks; the first block holds row 0.
  EXPECT_FLOAT_EQ(no_band.change_ratio(a, top_row), 1.0f / 144.0f);

  KeepPolicy huge_blocks;
  huge_blocks.block_size = std::numeric_limits<uint32_t>::max();
  EXPECT_EQ(huge_blocks.change_ratio(a, flat(255)), 1.0f);
}

// The ratio counted the plain way: every block summed pixel by pixel.
float reference_ratio(const KeepPolicy& p, const Thumbnail& a, const Thumbnail& b, uint32_t skip) {
  const uint32_t w = a.width, h = a.height, bs = p.block_size;
  uint64_t blocks = 0, changed = 0;
  for (uint32_t top = skip; top < h; top += bs) {
    for (uint32_t left = 0; left < w; left += bs) {
      uint64_t sum = 0, pixels = 0;
      for (uint32_t y = top; y < std::min(h, top + bs); ++y) {
        for (uint32_t x = left; x < std::min(w, left + bs); ++x) {
          sum += static_cast<uint64_t>(std::abs(int{a.luma[y * w + x]} - int{b.luma[y * w + x]}));
          ++pixels;
        }
      }
      changed += sum > uint64_t{p.luma_threshold} * pixels;
      ++blocks;
    }
  }
  return blocks ? static_cast<float>(changed) / static_cast<float>(blocks) : 0.0f;
}

TEST(ChangeRatio, MatchesPixelByPixelCountOverRandomPictures) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const uint32_t w = 1 + rng() % 70, h = 1 + rng() % 50;
    KeepPolicy p;
    p.block_size = 1 + rng() % 23;
    p.luma_threshold = static_cast<uint8_t>(rng() % 40);
    p.top_band = 0.0f;
    Thumbnail a = flat(0, w, h), b = flat(0, w, h);
    for (size_t i = 0; i < a.luma.size(); ++i) {
      a.luma[i] = static_cast<uint8_t>(rng());
      // Mostly small differences, some large, so blocks fall on both sides of the threshold.
      const int delta = static_cast<int>(rng() % 5 == 0 ? rng() % 256 : rng() % 24) - 12;
      b.luma[i] = static_cast<uint8_t>(std::clamp(int{a.luma[i]} + delta, 0, 255));
    }
    EXPECT_EQ(p.change_ratio(a, b), reference_ratio(p, a, b, 0))
        << w << "x" << h << " blocks " << p.block_size;
  }
}

// One scripted run through the keep memory, the way the engine drives it: validation first
// (an invalid thumbnail is answered without touching the memory), then the decision.
struct Step {
  int64_t at_ms;
  Thumbnail frame;
  bool focus;
  bool keep;
  float ratio;
  std::optional<KeepReason> reason;  // nullopt: the thumbnail fails validation
  uint8_t run = 0;                   // expected motion run count afterwards (0: no run)
};

std::optional<KeepOutcome> evaluate(KeepMemory& memory, const Thumbnail& frame, int64_t now,
                                    bool focus) {
  try {
    Thumbnail valid = Thumbnail::create(frame.width, frame.height, frame.luma);
    return memory.evaluate(KeepPolicy{}, std::move(valid), now, focus);
  } catch (const CoreError&) {
    return std::nullopt;
  }
}

TEST(KeepMemory, ScriptedSequence) {
  using R = KeepReason;
  const Thumbnail base = flat(0);
  const Thumbnail minor = with_changed_blocks(1);
  Thumbnail invalid = flat(0);
  invalid.luma.pop_back();  // 14399 bytes
  const auto moving = [](int k) { return flat(static_cast<uint8_t>(100 + 10 * k)); };
  constexpr int64_t M = 500'000;  // start of the motion run, within 5 min of the last keep
  const float r1 = 1.0f / 144.0f;

  const Step steps[] = {
      {0, base, false, true, 1.0f, R::FirstFrame},
      {2'000, base, false, false, 0.0f, R::Unchanged},
      {4'000, base, true, true, 0.0f, R::FocusChanged},
      {303'999, base, false, false, 0.0f, R::Unchanged},
      {304'000, base, false, true, 0.0f, R::MaxGap},
      // Minor change held until 20 s after the last keep.
      {306'000, minor, false, false, r1, R::MinorDeferred},
      {323'999, minor, false, false, r1, R::MinorDeferred},
      {324'000, minor, false, true, r1, R::Changed},
      {326'000, minor, false, false, 0.0f, R::Unchanged},
      // An invalid thumbnail is answered and forgotten; the next frame compares with `minor`.
      {327'000, invalid, false, false, 0.0f, std::nullopt},
      {328'000, minor, false, false, 0.0f, R::Unchanged},
      // Sustained motion: three kept, then one per 10 s of the last keep.
      {M, moving(0), false, true, 1.0f, R::MajorChanged, 1},
      {M + 2'000, moving(1), false, true, 1.0f, R::MajorChanged, 2},
      {M + 4'000, moving(2), false, true, 1.0f, R::MajorChanged, 3},
      {M + 6'000, moving(3), false, false, 1.0f, R::MotionThrottled, 4},
      {M + 8'000, moving(4), false, false, 1.0f, R::MotionThrottled, 5},
      {M + 9'000, invalid, false, false, 0.0f, std::nullopt, 5},
      {M + 10'000, moving(5), false, false, 1.0f, R::MotionThrottled, 6},
      {M + 12'000, moving(6), false, false, 1.0f, R::MotionThrottled, 7},
      {M + 14'000, moving(7), false, true, 1.0f, R::MajorChanged, 8},
      {M + 16'000, moving(8), false, false, 1.0f, R::MotionThrottled, 9},
      // A frame like the last kept one leaves the run as it was.
      {M + 18'000, moving(7), false, false, 0.0f, R::Unchanged, 9},
      // 10001 ms after the previous major change: a new run.
      {M + 26'001, moving(9), false, true, 1.0f, R::MajorChanged, 1},
      // A thumbnail of another size counts as fully changed.
      {M + 28'000, flat(0, 80, 45), false, true, 1.0f, R::MajorChanged, 2},
      // A focus change ends the run.
      {M + 30'000, flat(50, 80, 45), true, true, 1.0f, R::FocusChanged, 0},
      {M + 32'000, flat(0, 80, 45), false, true, 1.0f, R::MajorChanged, 1},
  };

  KeepMemory memory;
  for (const Step& s : steps) {
    SCOPED_TRACE("at " + std::to_string(s.at_ms));
    const std::optional<KeepOutcome> out = evaluate(memory, s.frame, s.at_ms, s.focus);
    ASSERT_EQ(out.has_value(), s.reason.has_value());
    if (!out) continue;
    EXPECT_EQ(out->keep, s.keep);
    EXPECT_EQ(out->reason, *s.reason);
    EXPECT_FLOAT_EQ(out->change_ratio, s.ratio);
    EXPECT_EQ(memory.motion ? memory.motion->count : 0, s.run);
    EXPECT_EQ(out->motion, memory.motion);
  }

  // After the memory is emptied (as an erase does) the next frame is a first frame again.
  memory.clear();
  const auto out = evaluate(memory, base, M + 34'000, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->reason, KeepReason::FirstFrame);
  EXPECT_EQ(out->change_ratio, 1.0f);
  EXPECT_FALSE(memory.motion);
}

TEST(KeepPolicy, SaturatesTimesAndRunCount) {
  const KeepPolicy policy;
  const Thumbnail a = flat(0);
  const Thumbnail b = flat(100);
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

  // now - last saturates to the largest value: a max-gap keep, no overflow.
  EXPECT_EQ(policy.decide(&a, a, kMin, kMax, false, std::nullopt).reason, KeepReason::MaxGap);
  // A clock that went backwards by the whole range: elapsed saturates low, no keep.
  EXPECT_EQ(policy.decide(&a, a, kMax, kMin, false, std::nullopt).reason, KeepReason::Unchanged);
  // since-major saturates too: a run from the far past does not continue.
  const auto fresh = policy.decide(&a, b, kMax, kMin, false, MotionRun{kMax, 200});
  EXPECT_EQ(fresh.motion, (MotionRun{kMin, 201}));
  // The run count stops at 255.
  const auto full = policy.decide(&a, b, 0, 1'000, false, MotionRun{0, 255});
  EXPECT_EQ(full.reason, KeepReason::MotionThrottled);
  EXPECT_EQ(full.motion, (MotionRun{1'000, 255}));
}

TEST(KeepPolicy, RunLimitBelowOneActsAsOne) {
  KeepPolicy policy;
  policy.run_limit = 0;
  const Thumbnail a = flat(0);
  const Thumbnail b = flat(100);
  EXPECT_TRUE(policy.decide(&a, b, 0, 1'000, false, std::nullopt).keep);
  EXPECT_EQ(policy.decide(&a, b, 0, 1'000, false, MotionRun{0, 1}).reason,
            KeepReason::MotionThrottled);
}

}  // namespace
}  // namespace tovi::core::diff
