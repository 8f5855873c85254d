#pragma once
// Retention planning: which finished segments to thin with age and which videos to give up to
// stay within the storage limit. Pure: no clock, no storage, never fails.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tovi/core/time.h"

namespace tovi::core::retention {

inline constexpr int64_t kMonthMs = 30 * time::kDayMs;  // a retention month is 30 days
inline constexpr uint64_t kGigabyte = 1'000'000'000;

enum class RetentionKind : uint8_t {
  Reduce = 0,         // replace the video by a lighter copy
  DeleteVideo = 1,    // delete the video, keep frames and text
  DeleteSegment = 2,  // delete the segment with its frames, text and video
};

enum class AfterLighterCopy : uint8_t { KeepText = 0, DeleteEverything = 1 };

struct RetentionPolicy {
  int64_t full_quality_ms = 0;
  // Absent: the lighter copy is kept for ever.
  std::optional<int64_t> lighter_copy_ms;
  // Absent: no limit.
  std::optional<uint64_t> storage_limit_bytes;
  AfterLighterCopy after_lighter_copy = AfterLighterCopy::KeepText;
};

// Builds the policy from the settings' units (days, 30-day months, gigabytes of 10^9 bytes),
// products saturating.
RetentionPolicy policy_from(uint32_t full_quality_days, std::optional<uint32_t> lighter_copy_months,
                            std::optional<uint32_t> storage_limit_gigabytes,
                            AfterLighterCopy after);

// Tier: 0 full video, 1 reduced copy, 2 text only (any value above 1 counts as 2).
struct RetentionSegment {
  int64_t id = 0;
  int64_t started_at = 0;
  uint64_t bytes = 0;
  uint8_t tier = 0;
};

struct Action {
  int64_t id = 0;
  RetentionKind kind = RetentionKind::Reduce;
  bool operator==(const Action&) const = default;
};

// At most one action per segment, oldest segment first (by start, then id). The segments with
// the newest start are never touched. Age pass first (reduce after the full-quality window,
// delete after the lighter-copy window too), then, when the estimate exceeds the limit, the
// oldest videos are deleted until it fits; a planned reduction counts as 35 % of its size.
std::vector<Action> plan(const RetentionPolicy& policy, std::span<const RetentionSegment> segments,
                         int64_t now);

// A segment's start and size, for the bytes kept in a period.
struct KeptSegment {
  int64_t started_at = 0;
  uint64_t bytes = 0;
};

// The bytes of the segments that started in [from_ms, to_ms] (both ends included), the sum
// saturating.
uint64_t kept_bytes(std::span<const KeptSegment> segments, int64_t from_ms, int64_t to_ms);

}  // namespace tovi::core::retention
