// Recording the outcome of retention actions on segment rows.
#include "segment_detach.h"
#include "tovi/core/checked.h"
#include "tovi/store/store.h"

namespace tovi::store {

namespace {
constexpr int64_t kTierReduced = 1;
constexpr int64_t kTierTextOnly = 2;
}  // namespace

std::optional<std::string> Store::delete_segment_video(int64_t id) {
  return writer_.with([&](db::Connection& c) {
    db::Transaction tx(c);
    auto path = detach::queue_segment_video(c, id);
    auto st = c.cached("UPDATE segments SET path = NULL, bytes = 0, tier = ?2 WHERE id = ?1");
    st.bind(1, id).bind(2, kTierTextOnly);
    st.run();
    tx.commit();
    return path;
  });
}

void Store::mark_segment_reduced(int64_t id, uint64_t bytes) {
  writer_.with([&](db::Connection& c) {
    auto st = c.cached(
        "UPDATE segments SET tier = ?2, bytes = ?3 WHERE id = ?1 AND path IS NOT NULL AND tier < "
        "?4");
    st.bind(1, id)
        .bind(2, kTierReduced)
        .bind(3, core::checked::clamp_cast<int64_t>(bytes))
        .bind(4, kTierTextOnly);
    st.run();
    if (c.changes() > 0) return;
    // A segment whose video is already gone keeps its row as it is.
    auto exists = c.cached("SELECT 1 FROM segments WHERE id = ?1");
    exists.bind(1, id);
    if (!exists.step()) throw StoreError::not_found("segment", id);
  });
}

}  // namespace tovi::store
