#pragma once
// Bounds on the size of the answers the engine builds.
#include <cstdint>

namespace tovi::core {

// Most heat or activity buckets (or hourly heat slots) one answer may hold.
inline constexpr uint32_t kMaxBuckets = 4096;

// Most frames one timeline track may hold.
inline constexpr uint32_t kMaxTrackFrames = 200'000;

// Most local days one hourly heat answer may cover (24 slots each, within kMaxBuckets).
inline constexpr uint32_t kMaxHeatDays = 170;
static_assert(kMaxHeatDays * 24 <= kMaxBuckets);

}  // namespace tovi::core
