#pragma once
// Queries with a bound `IN (?,?,...)` list over many keys, run in batches.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "tovi/store/db.h"
#include "tovi/store/store.h"

namespace tovi::store {

// Runs `head` followed by one "?" per key and ")" over `keys`, at most `max_batch` keys per
// statement. `bind(statement, index, key)` binds one key at its 1-based index; `on_row(statement)`
// sees every returned row. Statements come from the connection's cache: a short batch is padded up
// to a power of two (at most `max_batch`) by repeating its last key, which leaves the result
// unchanged and keeps the number of distinct statement texts small.
template <class Key, class Bind, class Row>
void select_in(db::Connection& c, std::string_view head, std::span<const Key> keys,
               size_t max_batch, Bind&& bind, Row&& on_row) {
  for (size_t start = 0; start < keys.size(); start += max_batch) {
    const size_t n = std::min(max_batch, keys.size() - start);
    const size_t slots = std::min(std::bit_ceil(n), max_batch);
    std::string sql(head);
    sql += placeholders(slots);
    sql += ')';
    auto st = c.cached(sql);
    for (size_t i = 0; i < slots; ++i)
      bind(st, static_cast<int>(i + 1), keys[start + std::min(i, n - 1)]);
    while (st.step()) on_row(st);
  }
}

}  // namespace tovi::store
