#include "tovi/store/lines.h"

#include <blake3.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "statements.h"
#include "tovi/store/in_list.h"
#include "tovi/store/layout.h"
#include "tovi/store/normalize.h"

namespace tovi::store::lines {

namespace {

struct PreparedLine {
  std::string text;  // normalised
  const NewLine* line;
  LineHash hash;
};

std::vector<PreparedLine> prepare(std::span<const NewLine> lines,
                                  const std::optional<NewLine>& title) {
  std::vector<PreparedLine> out;
  out.reserve(lines.size() + 1);
  auto add = [&](const NewLine& line) {
    std::string text = normalize::normalize_text(line.text);
    if (text.empty()) return;
    const LineHash hash = line_hash(text);
    out.push_back(PreparedLine{std::move(text), &line, hash});
  };
  for (const NewLine& line : lines) add(line);
  if (title) add(*title);
  return out;
}

int64_t insert_line(db::Connection& c, const PreparedLine& p) {
  c.cached("INSERT INTO text_lines (hash, text) VALUES (?1, ?2) ON CONFLICT(hash) DO NOTHING")
      .bind_blob(1, p.hash)
      .bind(2, p.text)
      .run();
  auto st = c.cached("SELECT id FROM text_lines WHERE hash = ?1");
  st.bind_blob(1, p.hash);
  st.step_row();
  return st.int64(0);
}

// Extends the line's newest run when it ends at the previous frame, else starts a new one.
void record_run(db::Connection& c, int64_t line_id, int64_t frame_id,
                std::optional<int64_t> previous) {
  if (previous) {
    c.cached(
         "UPDATE line_runs SET last_frame = ?3 WHERE line_id = ?1 AND last_frame = ?2"
         " AND first_frame = (SELECT MAX(first_frame) FROM line_runs WHERE line_id = ?1)")
        .bind(1, line_id)
        .bind(2, *previous)
        .bind(3, frame_id)
        .run();
    if (c.changes() > 0) return;
  }
  c.cached(sql::kInsertRun).bind(1, line_id).bind(2, frame_id).bind(3, frame_id).run();
}

}  // namespace

LineHash line_hash(std::string_view normalized_text) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, normalized_text.data(), normalized_text.size());
  LineHash out;
  blake3_hasher_finalize(&hasher, out.data(), out.size());
  return out;
}

LineIds existing_line_ids(db::Connection& c, std::span<const LineHash> hashes) {
  std::vector<LineHash> distinct;
  distinct.reserve(hashes.size());
  std::unordered_set<LineHash, LineHashHasher> seen;
  for (const LineHash& h : hashes) {
    if (seen.insert(h).second) distinct.push_back(h);
  }
  LineIds ids;
  select_in(
      c, "SELECT hash, id FROM text_lines WHERE hash IN (", std::span<const LineHash>(distinct),
      kHashBatch, [](db::Statement& st, int index, const LineHash& h) { st.bind_blob(index, h); },
      [&](db::Statement& st) {
        const auto bytes = st.blob(0);
        LineHash h;
        if (bytes.size() != h.size()) return;
        std::copy(bytes.begin(), bytes.end(), h.begin());
        ids.emplace(h, st.int64(1));
      });
  return ids;
}

void insert_frame_lines(db::Connection& c, int64_t frame_id, std::span<const NewLine> lines,
                        const std::optional<NewLine>& title) {
  const std::vector<PreparedLine> prepared = prepare(lines, title);
  if (prepared.empty()) return;

  std::vector<LineHash> hashes;
  hashes.reserve(prepared.size());
  for (const auto& p : prepared) hashes.push_back(p.hash);
  LineIds ids = existing_line_ids(c, hashes);

  std::vector<Placement> placements;
  placements.reserve(prepared.size());
  for (const auto& p : prepared) {
    auto it = ids.find(p.hash);
    if (it == ids.end()) it = ids.emplace(p.hash, insert_line(c, p)).first;
    const NewLine& l = *p.line;
    placements.push_back(Placement{it->second, l.x, l.y, l.w, l.h, l.source});
  }

  std::vector<int64_t> line_ids;
  line_ids.reserve(placements.size());
  for (const auto& p : placements) line_ids.push_back(p.line_id);
  std::sort(line_ids.begin(), line_ids.end());
  line_ids.erase(std::unique(line_ids.begin(), line_ids.end()), line_ids.end());

  c.cached(sql::kInsertLayout)
      .bind(1, frame_id)
      .bind_blob(2, layout::encode(std::move(placements)))
      .run();

  std::optional<int64_t> previous;
  {
    auto st = c.cached("SELECT MAX(id) FROM frames WHERE id < ?1");
    st.bind(1, frame_id);
    st.step_row();
    previous = st.opt_int64(0);
  }
  for (const int64_t line_id : line_ids) record_run(c, line_id, frame_id, previous);
}

}  // namespace tovi::store::lines
