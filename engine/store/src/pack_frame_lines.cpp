// The version 5 step: the old one-row-per-box table frame_lines becomes one packed layout per
// frame (frame_text) and runs of consecutive frames per line (line_runs).
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "statements.h"
#include "tovi/store/error.h"
#include "tovi/store/layout.h"
#include "tovi/store/model.h"
#include "tovi/store/schema.h"

namespace tovi::store::schema {

namespace {

// A box value of an old row; anything that is not a 16-bit integer fails the migration.
uint16_t box_value(const db::Statement& st, int col, const char* name) {
  if (sqlite3_column_type(st.raw(), col) != SQLITE_INTEGER)
    throw StoreError::sqlite(std::string("frame_lines.") + name + " is not an integer");
  const int64_t v = st.int64(col);
  if (v < 0 || v > std::numeric_limits<uint16_t>::max()) {
    throw StoreError::sqlite(std::string("frame_lines.") + name + " value " + std::to_string(v) +
                             " is out of range for a 16-bit box value");
  }
  return static_cast<uint16_t>(v);
}

uint8_t source_value(int64_t v) {
  if (v == kSourceAccessibility || v == kSourceWindowTitle) return static_cast<uint8_t>(v);
  return kSourceRecognition;
}

void insert_run(db::Connection& c, int64_t line_id, int64_t first, int64_t last) {
  c.cached(sql::kInsertRun).bind(1, line_id).bind(2, first).bind(3, last).run();
}

}  // namespace

void pack_frame_lines(db::Connection& c) {
  std::vector<int64_t> frame_ids;
  {
    auto st = c.prepare("SELECT id FROM frames ORDER BY id");
    while (st.step()) frame_ids.push_back(st.int64(0));
  }

  std::unordered_map<int64_t, std::vector<Placement>> by_frame;
  {
    auto st = c.prepare("SELECT frame_id, line_id, x, y, w, h, source FROM frame_lines");
    while (st.step()) {
      Placement p;
      p.line_id = st.int64(1);
      p.x = box_value(st, 2, "x");
      p.y = box_value(st, 3, "y");
      p.w = box_value(st, 4, "w");
      p.h = box_value(st, 5, "h");
      p.source = source_value(st.int64(6));
      by_frame[st.int64(0)].push_back(p);
    }
  }

  // Walk all frames in id order, exactly as if they were written one by one: a line's run stays
  // open while the line occurs in every next frame, and any frame without it closes it.
  std::unordered_map<int64_t, int64_t> open_runs;  // line id -> first frame of its run
  std::optional<int64_t> previous;
  for (const int64_t frame_id : frame_ids) {
    std::vector<Placement> placements;
    if (auto it = by_frame.find(frame_id); it != by_frame.end()) {
      placements = std::move(it->second);
      by_frame.erase(it);
    }

    std::unordered_map<int64_t, int64_t> frame_runs;
    for (const Placement& p : placements) {
      if (frame_runs.contains(p.line_id)) continue;
      int64_t first = frame_id;
      if (auto open = open_runs.find(p.line_id); open != open_runs.end()) {
        first = open->second;
        open_runs.erase(open);
      }
      frame_runs.emplace(p.line_id, first);
    }
    if (previous) {
      for (const auto& [line_id, first] : open_runs) insert_run(c, line_id, first, *previous);
    }
    open_runs = std::move(frame_runs);

    if (!placements.empty()) {
      c.cached(sql::kInsertLayout)
          .bind(1, frame_id)
          .bind_blob(2, layout::encode(std::move(placements)))
          .run();
    }
    previous = frame_id;
  }
  if (previous) {
    for (const auto& [line_id, first] : open_runs) insert_run(c, line_id, first, *previous);
  }

  c.exec("DROP TABLE frame_lines");
}

}  // namespace tovi::store::schema
