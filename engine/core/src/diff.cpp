#include "tovi/core/diff.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tovi/core/checked.h"
#include "tovi/core/error.h"

namespace tovi::core::diff {

Thumbnail Thumbnail::create(uint32_t width, uint32_t height, std::vector<uint8_t> luma) {
  if (width == 0 || height == 0) {
    throw CoreError::invalid_thumbnail("dimensions must be non-zero, got " + std::to_string(width) +
                                       "x" + std::to_string(height));
  }
  const uint64_t expected = uint64_t{width} * uint64_t{height};
  if (luma.size() != expected) {
    throw CoreError::invalid_thumbnail("luma buffer has " + std::to_string(luma.size()) +
                                       " bytes, expected " + std::to_string(expected) + " for " +
                                       std::to_string(width) + "x" + std::to_string(height));
  }
  return Thumbnail{width, height, std::move(luma)};
}

namespace {

// Rows at the top left out of the comparison; nullopt when the band covers the whole height.
std::optional<uint32_t> skipped_rows(float top_band, uint32_t height) noexcept {
  if (!std::isfinite(top_band)) return 0u;
  const double product = static_cast<double>(std::clamp(top_band, 0.0f, 1.0f)) * height;
  if (product <= 0.0) return 0u;
  if (product >= static_cast<double>(height)) return std::nullopt;
  return static_cast<uint32_t>(std::floor(product));
}

}  // namespace

float KeepPolicy::change_ratio(const Thumbnail& previous, const Thumbnail& current) const noexcept {
  if (previous.width != current.width || previous.height != current.height) return 1.0f;
  if (block_size == 0) return 1.0f;
  const uint64_t w = current.width;
  const uint64_t h = current.height;
  if (previous.luma.size() != w * h || current.luma.size() != w * h) return 1.0f;
  if (w == 0 || h == 0) return 0.0f;

  const std::optional<uint32_t> skip = skipped_rows(top_band, current.height);
  if (!skip) return 0.0f;

  const uint8_t* a = previous.luma.data();
  const uint8_t* b = current.luma.data();
  const uint64_t bs = block_size;
  uint64_t blocks = 0;
  uint64_t changed = 0;
  // Per band of rows, first the column sums of the absolute differences (a loop over whole rows
  // that the compiler vectorises), then each block's sum from its columns. 32-bit column sums
  // hold up to 2^24 rows of 255; taller bands (never used in practice) add up pixel by pixel.
  const bool column_sums = bs <= (uint64_t{1} << 24);
  std::vector<uint32_t> columns(column_sums ? w : 0);
  for (uint64_t top = *skip; top < h; top += bs) {
    const uint64_t bottom = std::min(h, top + bs);
    if (column_sums) {
      std::fill(columns.begin(), columns.end(), 0u);
      for (uint64_t y = top; y < bottom; ++y) {
        const uint8_t* ra = a + y * w;
        const uint8_t* rb = b + y * w;
        for (uint64_t x = 0; x < w; ++x) {
          columns[x] += static_cast<uint32_t>(std::max(ra[x], rb[x]) - std::min(ra[x], rb[x]));
        }
      }
    }
    for (uint64_t left = 0; left < w; left += bs) {
      const uint64_t right = std::min(w, left + bs);
      uint64_t sum = 0;
      if (column_sums) {
        for (uint64_t x = left; x < right; ++x) sum += columns[x];
      } else {
        for (uint64_t y = top; y < bottom; ++y) {
          const uint8_t* ra = a + y * w;
          const uint8_t* rb = b + y * w;
          for (uint64_t x = left; x < right; ++x) {
            sum += static_cast<uint64_t>(std::max(ra[x], rb[x]) - std::min(ra[x], rb[x]));
          }
        }
      }
      const uint64_t pixels = (bottom - top) * (right - left);
      if (sum > uint64_t{luma_threshold} * pixels) ++changed;
      ++blocks;
    }
  }
  if (blocks == 0) return 0.0f;
  return static_cast<float>(changed) / static_cast<float>(blocks);
}

KeepOutcome KeepPolicy::decide(const Thumbnail* previous, const Thumbnail& current,
                               std::optional<int64_t> last_kept_ms, int64_t now_ms,
                               bool focus_changed, std::optional<MotionRun> motion) const {
  if (previous == nullptr) return {true, 1.0f, KeepReason::FirstFrame, std::nullopt};
  const float ratio = change_ratio(*previous, current);
  if (!last_kept_ms) return {true, ratio, KeepReason::FirstFrame, std::nullopt};
  if (focus_changed) return {true, ratio, KeepReason::FocusChanged, std::nullopt};

  const int64_t elapsed = checked::sub(now_ms, *last_kept_ms);
  if (elapsed >= max_gap_ms) return {true, ratio, KeepReason::MaxGap, std::nullopt};

  // A ratio that is not a number fails both comparisons and counts as unchanged.
  if (ratio >= major_ratio) {
    uint8_t count = 1;
    if (motion && checked::sub(now_ms, motion->last_major_ms) <= motion_window_ms) {
      count = checked::add<uint8_t>(motion->count, 1);
    }
    const MotionRun run{now_ms, count};
    const bool throttled = elapsed < motion_window_ms && count > std::max<uint8_t>(run_limit, 1);
    if (throttled) return {false, ratio, KeepReason::MotionThrottled, run};
    return {true, ratio, KeepReason::MajorChanged, run};
  }
  if (ratio >= minor_ratio) {
    if (elapsed >= minor_hold_ms) return {true, ratio, KeepReason::Changed, motion};
    return {false, ratio, KeepReason::MinorDeferred, motion};
  }
  return {false, ratio, KeepReason::Unchanged, motion};
}

KeepOutcome KeepMemory::evaluate(const KeepPolicy& policy, Thumbnail current, int64_t now_ms,
                                 bool focus_changed) {
  const Thumbnail* previous = last_thumbnail ? &*last_thumbnail : nullptr;
  const std::optional<int64_t> last_kept =
      last_thumbnail ? std::optional<int64_t>(last_kept_ms) : std::nullopt;
  KeepOutcome outcome = policy.decide(previous, current, last_kept, now_ms, focus_changed, motion);
  motion = outcome.motion;
  if (outcome.keep) {
    last_thumbnail = std::move(current);
    last_kept_ms = now_ms;
  }
  return outcome;
}

void KeepMemory::clear() noexcept {
  last_thumbnail.reset();
  last_kept_ms = 0;
  motion.reset();
}

}  // namespace tovi::core::diff
