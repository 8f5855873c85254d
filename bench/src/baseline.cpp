#include "tovi/bench/baseline.h"

#include <algorithm>
#include <unordered_map>

#include "tovi/store/layout.h"
#include "tovi/store/normalize.h"
#include "tovi/store/schema.h"
#include "tovi/store/store.h"

namespace tovi::bench {

store::db::Connection open_raw(const std::filesystem::path& db_file) {
  auto c = store::db::Connection::open(db_file.string());
  store::schema::apply_writer_pragmas(c);
  return c;
}

size_t bare_match(store::db::Connection& c, const std::string& expression) {
  auto st = c.cached("SELECT rowid FROM text_lines_fts WHERE text_lines_fts MATCH ?1");
  st.bind(1, expression);
  size_t n = 0;
  while (st.step()) n += st.int64(0) != 0;
  return n;
}

size_t bare_frames(store::db::Connection& c, int64_t start_ms, int64_t end_ms) {
  auto st = c.cached(
      "SELECT f.id, f.captured_at, f.change_ratio, a.bundle_id, a.name, f.window_title, f.url FROM "
      "frames f"
      " LEFT JOIN apps a ON a.id = f.app_id WHERE f.captured_at >= ?1 AND f.captured_at < ?2"
      " ORDER BY f.captured_at, f.id");
  st.bind(1, start_ms).bind(2, end_ms);
  size_t n = 0;
  // Columns 3, 5 and 6 are read and discarded so the text values are actually fetched; only the
  // row count is returned.
  while (st.step()) {
    (void)st.text(3);
    (void)st.opt_text(5);
    (void)st.opt_text(6);
    ++n;
  }
  return n;
}

BareFrameWriter::BareFrameWriter(store::db::Connection& c) : c_(c) {
  // c_ is a reference, so foreign key checks stay off on the caller's connection after this writer
  // is done with it.
  c_.pragma("foreign_keys", "OFF");
}

double BareFrameWriter::write(const GenFrame& frame) {
  // What the frame write would store: normalised lines (the window title last), their ids.
  struct Line {
    std::string text;
    store::lines::LineHash hash;
    const GenLine* source;
  };
  std::vector<Line> lines;
  auto add = [&](const std::string& raw, const GenLine* source) {
    std::string text = store::normalize::normalize_text(raw);
    // Lines that normalise to an empty string are dropped and get no id and no placement.
    if (text.empty()) return;
    const auto hash = store::lines::line_hash(text);
    lines.push_back(Line{std::move(text), hash, source});
  };
  for (const auto& l : frame.lines) add(l.text, &l);
  // The title is added last with a null source, which marks it as the title line when placements
  // are built.
  if (frame.window_title) add(*frame.window_title, nullptr);

  int64_t next_line_id = 0;
  {
    // MAX(id)+1 is read once per frame, so an empty table starts at 1, and fresh lines are
    // numbered consecutively from here in the order they are inserted below.
    auto st = c_.cached("SELECT COALESCE(MAX(id), 0) + 1 FROM text_lines");
    st.step_row();
    next_line_id = st.int64(0);
  }
  std::unordered_map<store::lines::LineHash, int64_t, store::lines::LineHashHasher> ids;
  std::vector<const Line*> fresh;
  for (const auto& l : lines) {
    // A hash repeated within the frame is looked up once, but each copy still gets its own
    // placement in the next loop.
    if (ids.count(l.hash)) continue;
    auto st = c_.cached("SELECT id FROM text_lines WHERE hash = ?1");
    st.bind_blob(1, l.hash);
    if (st.step()) {
      ids.emplace(l.hash, st.int64(0));
    } else {
      // A hash not yet stored takes the next predicted id and is queued for the multi-row insert.
      ids.emplace(l.hash, next_line_id++);
      fresh.push_back(&l);
    }
  }
  std::vector<store::Placement> placements;
  std::unordered_set<int64_t> line_ids;
  for (const auto& l : lines) {
    const int64_t id = ids.at(l.hash);
    line_ids.insert(id);
    // Recorded lines keep their box and source 1 for accessibility or 0 otherwise; the title gets
    // a zero box and kSourceWindowTitle.
    placements.push_back(
        l.source ? store::Placement{id, l.source->x, l.source->y, l.source->w, l.source->h,
                                    static_cast<uint8_t>(l.source->accessibility ? 1 : 0)}
                 : store::Placement{id, 0, 0, 0, 0, store::kSourceWindowTitle});
  }
  const std::vector<uint8_t> layout = store::layout::encode(std::move(placements));
  std::vector<int64_t> starts;
  // Runs start only for ids absent from the previous frame: previous {1,2,3} and current {2,3,4}
  // give starts {4}, and id 1 is not touched here.
  for (int64_t id : line_ids) {
    if (!previous_lines_.count(id)) starts.push_back(id);
  }
  std::sort(starts.begin(), starts.end());
  previous_lines_ = std::move(line_ids);

  // One statement carries a placeholder pair per fresh line, so three fresh lines give
  // (?,?),(?,?),(?,?); the same is done for runs with triples.
  std::string lines_sql = "INSERT INTO text_lines (hash, text) VALUES " + [&] {
    std::string v;
    for (size_t i = 0; i < fresh.size(); ++i) v += i ? ",(?,?)" : "(?,?)";
    return v;
  }();
  std::string runs_sql = "INSERT INTO line_runs (line_id, first_frame, last_frame) VALUES ";
  for (size_t i = 0; i < starts.size(); ++i) runs_sql += i ? ",(?,?,?)" : "(?,?,?)";

  // The stopwatch starts here, so normalising, hashing, id lookups and SQL building fall outside
  // the returned time.
  Stopwatch w;
  c_.exec("BEGIN");
  auto frame_st = c_.cached(
      "INSERT INTO frames (captured_at, segment_id, pts_ms, app_id, window_title, url, "
      "change_ratio)"
      " VALUES (?1, ?2, ?3, (SELECT id FROM apps WHERE bundle_id = ?4), ?5, ?6, ?7)");
  frame_st.bind(1, frame.captured_at_ms)
      .bind(2, frame.segment_id)
      .bind(3, frame.pts_ms)
      .bind(4, frame.bundle_id)
      .bind(5, frame.window_title)
      .bind(6, frame.url)
      .bind(7, static_cast<double>(frame.change_ratio))
      .run();
  // The new frame's rowid links its frame_text layout and any line runs it starts.
  const int64_t frame_id = c_.last_insert_rowid();
  if (!fresh.empty()) {
    auto st = c_.cached(lines_sql);
    int i = 1;
    for (const Line* l : fresh) {
      st.bind_blob(i++, l->hash);
      st.bind(i++, l->text);
    }
    st.run();
  }
  c_.cached("INSERT INTO frame_text (frame_id, layout) VALUES (?1, ?2)")
      .bind(1, frame_id)
      .bind_blob(2, layout)
      .run();
  if (!starts.empty()) {
    auto st = c_.cached(runs_sql);
    int i = 1;
    for (int64_t id : starts) {
      st.bind(i++, id);
      st.bind(i++, frame_id);
      // Each new run begins and ends at this frame.
      st.bind(i++, frame_id);
    }
    st.run();
  }
  c_.exec("COMMIT");
  return w.us();
}

}  // namespace tovi::bench
