#pragma once
// The storage figures as the interface reports them.
#include <cstdint>
#include <optional>

#include "tovi/ffi/records.h"
#include "tovi/store/storage_stats.h"

namespace tovi::ffi {

// Adds the derived figures to the store's: the total, the average per whole day since the
// oldest frame (at least one day) and the limit in bytes (`storage_limit_gigabytes` × 10^9).
FfiStorage storage_figures(const store::StorageStats& stats,
                           std::optional<uint32_t> storage_limit_gigabytes, int64_t now_ms);

}  // namespace tovi::ffi
