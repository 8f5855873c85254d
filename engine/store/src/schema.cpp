#include "tovi/store/schema.h"

#include <sqlite3.h>

#include <string>
#include <vector>

#include "checkpointer.h"
#include "tovi/store/error.h"

namespace tovi::store::schema {

namespace {

struct Migration {
  uint32_t version;
  const char* sql;
  void (*step)(db::Connection&);
};

constexpr const char* kV1 = R"sql(
CREATE TABLE apps (
  id INTEGER PRIMARY KEY,
  bundle_id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL
);
CREATE TABLE segments (
  id INTEGER PRIMARY KEY,
  path TEXT,
  started_at INTEGER NOT NULL,
  ended_at INTEGER,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  bytes INTEGER NOT NULL DEFAULT 0,
  tier INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE frames (
  id INTEGER PRIMARY KEY,
  captured_at INTEGER NOT NULL,
  segment_id INTEGER NOT NULL REFERENCES segments(id),
  pts_ms INTEGER NOT NULL,
  app_id INTEGER REFERENCES apps(id),
  window_title TEXT,
  url TEXT,
  change_ratio REAL NOT NULL
);
CREATE INDEX frames_captured_at ON frames(captured_at);
CREATE TABLE text_lines (
  id INTEGER PRIMARY KEY,
  hash BLOB NOT NULL UNIQUE,
  text TEXT NOT NULL
);
CREATE TABLE frame_lines (
  frame_id INTEGER NOT NULL REFERENCES frames(id) ON DELETE CASCADE,
  line_id INTEGER NOT NULL REFERENCES text_lines(id),
  x INTEGER NOT NULL,
  y INTEGER NOT NULL,
  w INTEGER NOT NULL,
  h INTEGER NOT NULL,
  PRIMARY KEY (frame_id, line_id, y)
) WITHOUT ROWID;
CREATE INDEX frame_lines_line ON frame_lines(line_id);
CREATE VIRTUAL TABLE text_lines_fts USING fts5(
  text,
  content='text_lines',
  content_rowid='id',
  tokenize='unicode61 remove_diacritics 2',
  prefix='2 3'
);
CREATE TRIGGER text_lines_ai AFTER INSERT ON text_lines BEGIN
  INSERT INTO text_lines_fts(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER text_lines_ad AFTER DELETE ON text_lines BEGIN
  INSERT INTO text_lines_fts(text_lines_fts, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE TRIGGER text_lines_au AFTER UPDATE ON text_lines BEGIN
  INSERT INTO text_lines_fts(text_lines_fts, rowid, text) VALUES ('delete', old.id, old.text);
  INSERT INTO text_lines_fts(rowid, text) VALUES (new.id, new.text);
END;
CREATE TABLE spans (
  id INTEGER PRIMARY KEY,
  app_id INTEGER NOT NULL REFERENCES apps(id),
  window_title TEXT,
  url TEXT,
  started_at INTEGER NOT NULL,
  ended_at INTEGER
);
CREATE INDEX spans_started_at ON spans(started_at);
CREATE TABLE marks (
  id INTEGER PRIMARY KEY,
  frame_id INTEGER REFERENCES frames(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  note TEXT
);
CREATE TABLE reminders (
  id INTEGER PRIMARY KEY,
  frame_id INTEGER REFERENCES frames(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  due_at INTEGER NOT NULL,
  note TEXT NOT NULL,
  done_at INTEGER
);
CREATE TABLE excluded_apps (
  bundle_id TEXT PRIMARY KEY
);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

constexpr const char* kV2 = R"sql(
INSERT INTO text_lines_fts(text_lines_fts, rank) VALUES ('secure-delete', 1);
CREATE INDEX spans_app_started ON spans(app_id, started_at);
)sql";

constexpr const char* kV3 = R"sql(
CREATE TABLE pending_unlinks (
  path TEXT PRIMARY KEY
);
CREATE TABLE frame_lines_v3 (
  frame_id INTEGER NOT NULL REFERENCES frames(id) ON DELETE CASCADE,
  line_id INTEGER NOT NULL REFERENCES text_lines(id),
  x INTEGER NOT NULL,
  y INTEGER NOT NULL,
  w INTEGER NOT NULL,
  h INTEGER NOT NULL,
  PRIMARY KEY (frame_id, line_id, y, x)
) WITHOUT ROWID;
INSERT INTO frame_lines_v3 (frame_id, line_id, x, y, w, h)
  SELECT frame_id, line_id, x, y, w, h FROM frame_lines;
DROP TABLE frame_lines;
ALTER TABLE frame_lines_v3 RENAME TO frame_lines;
CREATE INDEX frame_lines_line ON frame_lines(line_id);
)sql";

constexpr const char* kV4 = R"sql(
ALTER TABLE frame_lines ADD COLUMN source INTEGER NOT NULL DEFAULT 0;
)sql";

constexpr const char* kV5 = R"sql(
CREATE TABLE frame_text (
  frame_id INTEGER PRIMARY KEY REFERENCES frames(id) ON DELETE CASCADE,
  layout BLOB NOT NULL
);
CREATE TABLE line_runs (
  line_id INTEGER NOT NULL REFERENCES text_lines(id),
  first_frame INTEGER NOT NULL,
  last_frame INTEGER NOT NULL,
  PRIMARY KEY (line_id, first_frame)
) WITHOUT ROWID;
)sql";

// The totals the storage figures read, kept beside version 5 rather than as a version of their
// own: every copy of this program that reads version 5 opens a file that has them (a version 6
// would be refused by the read-only open of those copies), and their triggers keep them right
// whichever copy writes. A file written only by copies without them gets them at its next open.
// The sum of sizes comes as TOTAL() does, so no size can make the count overflow and fail.
constexpr const char* kTotals = R"sql(
CREATE TABLE totals (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  frames INTEGER NOT NULL,
  segments INTEGER NOT NULL,
  video_bytes INTEGER NOT NULL
);
INSERT INTO totals (id, frames, segments, video_bytes)
  SELECT 1, (SELECT COUNT(*) FROM frames), COUNT(*), CAST(TOTAL(bytes) AS INTEGER) FROM segments;
CREATE TRIGGER frames_total_ai AFTER INSERT ON frames BEGIN
  UPDATE totals SET frames = frames + 1 WHERE id = 1;
END;
CREATE TRIGGER frames_total_ad AFTER DELETE ON frames BEGIN
  UPDATE totals SET frames = frames - 1 WHERE id = 1;
END;
CREATE TRIGGER segments_total_ai AFTER INSERT ON segments BEGIN
  UPDATE totals SET segments = segments + 1, video_bytes = video_bytes + new.bytes WHERE id = 1;
END;
CREATE TRIGGER segments_total_au AFTER UPDATE OF bytes ON segments BEGIN
  UPDATE totals SET video_bytes = video_bytes - old.bytes + new.bytes WHERE id = 1;
END;
CREATE TRIGGER segments_total_ad AFTER DELETE ON segments BEGIN
  UPDATE totals SET segments = segments - 1, video_bytes = video_bytes - old.bytes WHERE id = 1;
END;
CREATE INDEX segments_started_at ON segments(started_at);
)sql";

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = {
      {1, kV1, nullptr}, {2, kV2, nullptr},           {3, kV3, nullptr},
      {4, kV4, nullptr}, {5, kV5, &pack_frame_lines},
  };
  return list;
}

}  // namespace

uint32_t user_version(db::Connection& c) {
  auto st = c.prepare("PRAGMA user_version");
  st.step_row();
  int64_t v = st.int64(0);
  if (v < 0 || v > 4294967295LL) return 0;
  return static_cast<uint32_t>(v);
}

// The reader, which lives as long as the engine, reads pages straight from the mapped file (up to
// SQLite's own bound of 2 GiB): whole-index passes such as the storage counts and the search's
// layout reads then cost memory reads rather than one system call per page. Its own cache (16
// MiB) serves what lies beyond the mapping.
constexpr const char* kReaderMmapSize = "2147418112";
constexpr const char* kReaderCacheKib = "-16384";

void apply_writer_pragmas(db::Connection& c) {
  c.pragma("auto_vacuum", "INCREMENTAL");
  c.pragma("journal_mode", "WAL");
  c.pragma("synchronous", "NORMAL");
  c.pragma("foreign_keys", "ON");
  c.pragma("secure_delete", "ON");
  c.pragma("journal_size_limit", "4194304");
  c.set_busy_timeout(5000);
}

void apply_reader_pragmas(db::Connection& c) {
  c.pragma("synchronous", "NORMAL");
  c.pragma("foreign_keys", "ON");
  c.set_busy_timeout(5000);
  c.pragma("query_only", "ON");
  c.pragma("cache_size", kReaderCacheKib);
  c.pragma("mmap_size", kReaderMmapSize);
}

int migrate(db::Connection& c, uint32_t up_to) {
  const uint32_t current = user_version(c);
  int ran = 0;
  for (const auto& m : migrations()) {
    if (m.version <= current || m.version > up_to) continue;
    db::Transaction tx(c);
    c.exec(m.sql);
    if (m.step) m.step(c);
    c.exec("PRAGMA user_version = " + std::to_string(m.version));
    tx.commit();
    ++ran;
  }
  return ran;
}

bool keep_totals(db::Connection& c) {
  if (user_version(c) != kLatestVersion) return false;
  {
    auto st = c.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'totals'");
    if (st.step()) return false;
  }
  db::Transaction tx(c);
  c.exec(kTotals);
  tx.commit();
  return true;
}

void release_free_pages(db::Connection& c) {
  // A purge checkpoints the log right after this: the background checkpoint stands aside.
  Checkpointer::stand_aside(c.raw());
  auto st = c.prepare("PRAGMA incremental_vacuum");
  st.run();
}

}  // namespace tovi::store::schema
