// The storage figures.
#include <algorithm>
#include <map>
#include <string>

#include "tovi/core/checked.h"
#include "tovi/core/retention.h"
#include "tovi/core/time.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"
#include "tovi/ffi/settings.h"
#include "tovi/ffi/storage.h"

namespace tovi::ffi {

// Used bytes are video plus database bytes; the core::checked helpers guard the sum and the later
// product.
FfiStorage storage_figures(const store::StorageStats& stats,
                           std::optional<uint32_t> storage_limit_gigabytes, int64_t now_ms) {
  namespace checked = core::checked;
  const uint64_t used = checked::add(stats.video_bytes, stats.database_bytes);
  uint64_t average = 0;
  // With no oldest stamp the average stays 0. Otherwise it divides by whole days of age, or by 1
  // under two days. For 10 GB used: at 2.5 days it divides by 2, giving 5 GB a day; at 1.9 days it
  // divides by 1, giving 10 GB. A clock behind the oldest stamp gives age 0.
  if (stats.oldest_ms) {
    const int64_t age = std::max<int64_t>(0, checked::sub(now_ms, *stats.oldest_ms));
    const int64_t days = age / core::time::kDayMs;
    average = used / static_cast<uint64_t>(days >= 2 ? days : 1);
  }
  // No configured limit leaves limit empty; otherwise it is gigabytes times kGigabyte, in bytes.
  std::optional<uint64_t> limit;
  if (storage_limit_gigabytes)
    limit = checked::mul<uint64_t>(*storage_limit_gigabytes, core::retention::kGigabyte);
  return FfiStorage{
      .used_bytes = used,
      .video_bytes = stats.video_bytes,
      .database_bytes = stats.database_bytes,
      .frame_count = stats.frame_count,
      .segment_count = stats.segment_count,
      .unique_line_count = stats.line_count,
      .oldest_ms = stats.oldest_ms,
      .newest_ms = stats.newest_ms,
      .average_per_day_bytes = average,
      .kept_last24h_bytes = stats.kept_since_bytes,
      .limit_bytes = limit,
  };
}

// now is read once, so the store's kept-since figure and the average share one instant.
FfiStorage Engine::storage() {
  const int64_t now = core::time::now_ms();
  store::StorageStats stats;
  std::map<std::string, std::string> rows;
  // The figures and the limit come from one snapshot.
  mapped([&] {
    store_->read([&](store::Reader& r) {
      stats = r.storage_stats(now);
      rows = r.settings();
    });
  });
  // Only the storage limit is taken from the settings rows.
  return storage_figures(stats, settings::from_rows(rows).storage_limit_gigabytes, now);
}

}  // namespace tovi::ffi
