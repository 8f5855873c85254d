// Focus spans and reminders.
#include "columns.h"
#include "tovi/core/checked.h"
#include "tovi/store/store.h"
#include "tovi/store/writes.h"

namespace tovi::store {

int64_t Store::begin_span(const std::string& bundle_id, const std::string& app_name,
                          const std::optional<std::string>& window_title,
                          const std::optional<std::string>& url, int64_t started_at) {
  return writer_.with([&](db::Connection& c) {
    db::Transaction tx(c);
    const int64_t app_id = writes::upsert_app_in(c, bundle_id, app_name);
    auto st = c.cached(
        "INSERT INTO spans (app_id, window_title, url, started_at) VALUES (?1, ?2, ?3, ?4)");
    st.bind(1, app_id).bind(2, window_title).bind(3, url).bind(4, started_at);
    st.run();
    const int64_t id = c.last_insert_rowid();
    span_bounds_.add_open(id, started_at);
    try {
      tx.commit();
    } catch (...) {
      span_bounds_.remove_open(id);
      throw;
    }
    return id;
  });
}

void Store::end_span(int64_t id, int64_t ended_at) {
  writer_.with([&](db::Connection& c) {
    db::Transaction tx(c);
    {
      auto st = c.cached("UPDATE spans SET ended_at = ?2 WHERE id = ?1 RETURNING started_at");
      st.bind(1, id).bind(2, ended_at);
      if (!st.step()) throw StoreError::not_found("span", id);
      span_bounds_.widen_closed(core::checked::sub(ended_at, columns::i64(st, 0)));
      st.run();
    }
    tx.commit();
  });
  span_bounds_.remove_open(id);
}

uint64_t Store::close_open_spans() {
  const uint64_t closed = writer_.with([&](db::Connection& c) {
    db::Transaction tx(c);
    uint64_t n = 0;
    {
      auto st = c.cached(
          "UPDATE spans SET ended_at = MAX(started_at, COALESCE((SELECT MAX(captured_at) FROM "
          "frames), started_at)) "
          "WHERE ended_at IS NULL RETURNING started_at, ended_at");
      while (st.step()) {
        span_bounds_.widen_closed(core::checked::sub(columns::i64(st, 1), columns::i64(st, 0)));
        ++n;
      }
    }
    tx.commit();
    return n;
  });
  span_bounds_.clear_open();
  return closed;
}

int64_t Store::add_reminder(std::optional<int64_t> frame_id, int64_t created_at, int64_t due_at,
                            const std::string& note) {
  return writer_.with([&](db::Connection& c) {
    auto st = c.cached(
        "INSERT INTO reminders (frame_id, created_at, due_at, note) VALUES (?1, ?2, ?3, ?4)");
    st.bind(1, frame_id).bind(2, created_at).bind(3, due_at).bind(4, note);
    st.run();
    return c.last_insert_rowid();
  });
}

std::vector<ReminderRow> Store::due_reminders(int64_t now) {
  return reader_.with([&](db::Connection& c) {
    auto st = c.cached(
        "SELECT id, frame_id, created_at, due_at, note, done_at FROM reminders "
        "WHERE done_at IS NULL AND due_at <= ?1 ORDER BY due_at ASC, id ASC");
    st.bind(1, now);
    std::vector<ReminderRow> rows;
    while (st.step()) {
      rows.push_back({columns::i64(st, 0), columns::opt_i64(st, 1), columns::i64(st, 2),
                      columns::i64(st, 3), columns::text(st, 4), columns::opt_i64(st, 5)});
    }
    return rows;
  });
}

void Store::complete_reminder(int64_t id, int64_t done_at) {
  writer_.with([&](db::Connection& c) {
    auto st = c.cached("UPDATE reminders SET done_at = ?2 WHERE id = ?1");
    st.bind(1, id).bind(2, done_at);
    st.run();
    if (c.changes() == 0) throw StoreError::not_found("reminder", id);
  });
}

}  // namespace tovi::store
