// The settings rows, the excluded applications and the storage figures.
#include "tovi/core/checked.h"
#include "tovi/store/store.h"

namespace tovi::store {

namespace {

uint64_t non_negative(int64_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }

int64_t pragma_value(db::Connection& c, const char* sql) {
  auto st = c.cached(sql);
  st.step_row();
  return st.int64(0);
}

void upsert_setting(db::Connection& c, const std::string& key, const std::string& value) {
  auto st = c.cached(
      "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
      "excluded.value");
  st.bind(1, key).bind(2, value);
  st.run();
}

void replace_excluded_apps(db::Connection& c, const std::vector<std::string>& bundle_ids) {
  c.cached("DELETE FROM excluded_apps").run();
  for (const auto& id : bundle_ids) {
    auto st = c.cached("INSERT OR IGNORE INTO excluded_apps (bundle_id) VALUES (?1)");
    st.bind(1, id);
    st.run();
  }
}

}  // namespace

void Store::set_setting(const std::string& key, const std::string& value) {
  writer_.with([&](db::Connection& c) { upsert_setting(c, key, value); });
}

void Store::set_excluded_apps(const std::vector<std::string>& bundle_ids) {
  writer_.with([&](db::Connection& c) {
    db::Transaction tx(c);
    replace_excluded_apps(c, bundle_ids);
    tx.commit();
  });
}

void Store::save_settings(const std::string& key, const std::string& value,
                          const std::vector<std::string>& excluded) {
  writer_.with([&](db::Connection& c) {
    db::Transaction tx(c);
    upsert_setting(c, key, value);
    replace_excluded_apps(c, excluded);
    tx.commit();
  });
}

std::map<std::string, std::string> Store::settings() {
  return read([&](Reader& r) { return r.settings(); });
}

StorageStats Store::storage_stats(int64_t now) {
  return read([&](Reader& r) { return r.storage_stats(now); });
}

std::map<std::string, std::string> Reader::settings() {
  auto st = c_.cached("SELECT key, value FROM settings ORDER BY key");
  std::map<std::string, std::string> rows;
  while (st.step()) rows[st.text(0)] = st.text(1);
  return rows;
}

StorageStats Reader::storage_stats(int64_t now) {
  {
    db::Connection& c = c_;
    StorageStats s;
    const int64_t pages = pragma_value(c, "PRAGMA page_count");
    const int64_t page_size = pragma_value(c, "PRAGMA page_size");
    s.database_bytes = non_negative(core::checked::mul(pages, page_size));

    auto st = c.cached(
        "SELECT (SELECT COALESCE(SUM(bytes), 0) FROM segments), (SELECT COUNT(*) FROM segments), "
        "(SELECT COUNT(*) FROM frames), (SELECT COUNT(*) FROM text_lines), (SELECT "
        "MIN(captured_at) FROM frames), "
        "(SELECT MAX(captured_at) FROM frames), (SELECT COALESCE(SUM(bytes), 0) FROM segments "
        "WHERE started_at >= ?1)");
    st.bind(1, core::checked::sub<int64_t>(now, 86'400'000));
    st.step_row();
    s.video_bytes = non_negative(st.int64(0));
    s.segment_count = non_negative(st.int64(1));
    s.frame_count = non_negative(st.int64(2));
    s.line_count = non_negative(st.int64(3));
    s.oldest_ms = st.opt_int64(4);
    s.newest_ms = st.opt_int64(5);
    s.kept_since_bytes = non_negative(st.int64(6));
    return s;
  }
}

}  // namespace tovi::store
