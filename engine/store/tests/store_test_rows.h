#pragma once
// Raw-SQL helpers for store tests that need rows without going through the frame writer.
#include <cstdint>
#include <optional>
#include <string>

#include "tovi/store/store.h"

namespace tovi::store::test {

// A bare frame row (no application, no text).
inline int64_t insert_frame_row(Store& store, int64_t segment_id, int64_t captured_at) {
  return store.with_writer([&](db::Connection& c) {
    auto st = c.prepare("INSERT INTO frames (captured_at, segment_id, pts_ms, change_ratio) VALUES (?1, ?2, 0, 0.5)");
    st.bind(1, captured_at).bind(2, segment_id);
    st.run();
    return c.last_insert_rowid();
  });
}

inline void exec(Store& store, const std::string& sql) {
  store.with_writer([&](db::Connection& c) { c.exec(sql); });
}

inline std::optional<int64_t> query_int(Store& store, const std::string& sql) {
  return store.with_reader([&](db::Connection& c) -> std::optional<int64_t> {
    auto st = c.prepare(sql);
    if (!st.step()) return std::nullopt;
    return st.opt_int64(0);
  });
}

}  // namespace tovi::store::test
