#pragma once
// Raw SQLite doing the core of an operation's work, for the "ratio to baseline" column. These
// open their own connection (the benchmark's own SQLite), so they must never run while the
// engine has the same database file open.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>

#include "tovi/bench/generator.h"
#include "tovi/bench/measure.h"
#include "tovi/store/db.h"
#include "tovi/store/lines.h"

namespace tovi::bench {

// A connection with the engine's writer options.
store::db::Connection open_raw(const std::filesystem::path& db_file);

// Rows of a bare FTS5 MATCH of `expression`, all read.
size_t bare_match(store::db::Connection& c, const std::string& expression);

// Frames of [start, end) with their application, title and address, all read: what a track or
// heat read needs from the database.
size_t bare_frames(store::db::Connection& c, int64_t start_ms, int64_t end_ms);

// Writes what a frame write adds, as bare multi-row inserts in one transaction: the frame row,
// its new text lines (their index trigger included), its layout and the runs it starts. Which
// rows those are is worked out before the clock starts; the time of the transaction alone is
// returned.
class BareFrameWriter {
 public:
  // Turns the connection's foreign-key checks off: bare inserts, and the frames' segments live in
  // another copy of the database.
  explicit BareFrameWriter(store::db::Connection& c);
  double write(const GenFrame& frame);

 private:
  store::db::Connection& c_;
  std::unordered_set<int64_t> previous_lines_;
};

}  // namespace tovi::bench
