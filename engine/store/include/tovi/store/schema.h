#pragma once
#include <cstdint>

#include "tovi/store/db.h"

namespace tovi::store::schema {

inline constexpr uint32_t kLatestVersion = 5;

// The database's schema version (`user_version`; 0 for a negative stored value).
uint32_t user_version(db::Connection& c);
// Writer options, in order: auto_vacuum, journal_mode, synchronous, foreign_keys, secure_delete,
// journal_size_limit, then the busy timeout.
void apply_writer_pragmas(db::Connection& c);
// Reader options: synchronous, foreign_keys, busy timeout, query_only.
void apply_reader_pragmas(db::Connection& c);
// Applies every migration above the current version up to `up_to`, each in its own transaction.
// Returns the number of migrations that ran.
int migrate(db::Connection& c, uint32_t up_to = kLatestVersion);
// At the latest version, adds the kept totals (frames, segments and video bytes, with the
// triggers that keep them, and the index of segments by start) when the file lacks them, in one
// transaction. Returns whether it added them.
bool keep_totals(db::Connection& c);
// One incremental vacuum over all free pages.
void release_free_pages(db::Connection& c);
// The version 5 step: moves frame_lines into frame_text and line_runs, then drops frame_lines.
void pack_frame_lines(db::Connection& c);

}  // namespace tovi::store::schema
