#include <cmath>
#include <limits>

#include "tovi/store/store.h"

namespace tovi::store {

namespace {

// REAL cells are doubles; a value beyond the float range becomes an infinity of its sign rather
// than an undefined conversion.
float to_float(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace

std::vector<TrackFrameRow> Store::track_frames(int64_t start_ms, int64_t end_ms) {
  return read([&](Reader& r) { return r.track_frames(start_ms, end_ms); });
}

std::vector<TrackFrameRow> Reader::track_frames(int64_t start_ms, int64_t end_ms) {
  {
    db::Connection& c = c_;
    auto st = c.cached(
        "SELECT f.id, f.captured_at, f.change_ratio, a.bundle_id, a.name, f.window_title, f.url "
        "FROM frames f LEFT JOIN apps a ON a.id = f.app_id "
        "WHERE f.captured_at >= ?1 AND f.captured_at < ?2 "
        "ORDER BY f.captured_at, f.id");
    st.bind(1, start_ms).bind(2, end_ms);
    std::vector<TrackFrameRow> rows;
    while (st.step()) {
      rows.push_back(TrackFrameRow{st.int64(0), st.int64(1), to_float(st.real(2)), st.opt_text(3),
                                   st.opt_text(4), st.opt_text(5), st.opt_text(6)});
    }
    return rows;
  }
}

}  // namespace tovi::store
