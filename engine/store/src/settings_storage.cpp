// The settings rows, the excluded applications and the storage figures.
#include <cstdint>
#include <vector>

#include "tovi/core/checked.h"
#include "tovi/store/error.h"
#include "tovi/store/store.h"

namespace tovi::store {

namespace {

uint64_t non_negative(int64_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }

// The number of rows in the full-text index: the first number of the index's totals record,
// which every insert and delete keeps current. The index follows text_lines row for row through
// its triggers, so this is the number of distinct lines, read from one page instead of counted
// over an index of millions of entries. An index without the record, or with an empty one, holds
// no row.
int64_t indexed_line_count(db::Connection& c) {
  auto st = c.cached("SELECT block FROM text_lines_fts_data WHERE id = 1");
  if (!st.step()) return 0;
  const std::vector<uint8_t> block = st.blob(0);
  st.reset();
  if (block.empty()) return 0;
  // SQLite's variable-length integer: seven bits a byte, high bit set on all but the last; a
  // ninth byte gives all its eight bits.
  uint64_t v = 0;
  for (size_t i = 0; i < block.size() && i < 9; ++i) {
    if (i == 8) return static_cast<int64_t>((v << 8) | block[i]);
    v = (v << 7) | (block[i] & 0x7F);
    if ((block[i] & 0x80) == 0) return static_cast<int64_t>(v);
  }
  throw StoreError::sqlite("the full-text index's totals record is malformed");
}

// Whether the file keeps its totals (schema::keep_totals).
bool has_totals(db::Connection& c) {
  auto st = c.cached("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'totals'");
  const bool found = st.step();
  st.reset();
  return found;
}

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
  db::Connection& c = c_;
  StorageStats s;
  const int64_t pages = pragma_value(c, "PRAGMA page_count");
  const int64_t page_size = pragma_value(c, "PRAGMA page_size");
  s.database_bytes = non_negative(core::checked::mul(pages, page_size));
  const int64_t since = core::checked::sub<int64_t>(now, 86'400'000);

  // The kept totals answer from one row; a file without them (written only by copies of this
  // program that do not keep them, opened read-only) is counted.
  bool kept = false;
  if (has_totals(c)) {
    auto st = c.cached("SELECT frames, segments, video_bytes FROM totals WHERE id = 1");
    if (st.step()) {
      s.frame_count = non_negative(st.int64(0));
      s.segment_count = non_negative(st.int64(1));
      s.video_bytes = non_negative(st.int64(2));
      kept = true;
    }
  }
  if (kept) {
    auto st = c.cached("SELECT COALESCE(SUM(bytes), 0) FROM segments WHERE started_at >= ?1");
    st.bind(1, since);
    st.step_row();
    s.kept_since_bytes = non_negative(st.int64(0));
  } else {
    // The segment rows in one pass: the total, the count and the last day's bytes.
    auto st = c.cached(
        "SELECT COALESCE(SUM(bytes), 0), COUNT(*), COALESCE(SUM(CASE WHEN started_at >= ?1 THEN "
        "bytes END), 0), (SELECT COUNT(*) FROM frames) FROM segments");
    st.bind(1, since);
    st.step_row();
    s.video_bytes = non_negative(st.int64(0));
    s.segment_count = non_negative(st.int64(1));
    s.kept_since_bytes = non_negative(st.int64(2));
    s.frame_count = non_negative(st.int64(3));
  }
  {
    auto st = c.cached(
        "SELECT (SELECT MIN(captured_at) FROM frames), (SELECT MAX(captured_at) FROM frames)");
    st.step_row();
    s.oldest_ms = st.opt_int64(0);
    s.newest_ms = st.opt_int64(1);
  }
  s.line_count = non_negative(indexed_line_count(c));
  return s;
}

}  // namespace tovi::store
