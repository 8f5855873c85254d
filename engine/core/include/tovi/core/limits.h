#pragma once
// Bounds on the size of the answers the engine builds.
#include <cstdint>

namespace tovi::core {

// Most heat or activity buckets (or hourly heat slots) one answer may hold.
inline constexpr uint32_t kMaxBuckets = 4096;

}  // namespace tovi::core
