#include "tovi/core/moment.h"

namespace tovi::core::moment {

std::optional<size_t> on_screen(std::span<const Visit> visits, int64_t at_ms) {
  std::optional<size_t> found;
  for (size_t i = 0; i < visits.size(); ++i) {
    const Visit& v = visits[i];
    if (v.started_at > at_ms || (v.ended_at && *v.ended_at <= at_ms)) continue;
    if (!found || v.started_at >= visits[*found].started_at) found = i;
  }
  return found;
}

uint64_t visits_since(std::span<const Visit> visits, int64_t day_start_ms,
                      const std::string& bundle_id,
                      const std::optional<std::string>& window_title) {
  uint64_t n = 0;
  for (const Visit& v : visits) {
    if (v.started_at >= day_start_ms && v.bundle_id == bundle_id && v.window_title == window_title)
      ++n;
  }
  return n;
}

}  // namespace tovi::core::moment
