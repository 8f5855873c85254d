// Full-text search: finds the frames whose lines match, pages through them newest first with a
// keyset cursor and groups them into moments of one application and window.
#include "tovi/store/search.h"

#include "tovi/core/invariant.h"

#include <algorithm>
#include <cstdint>

#include "columns.h"
#include "tovi/core/checked.h"
#include "tovi/core/unicode_text.h"
#include "tovi/store/frame_text.h"
#include "tovi/store/reads.h"
#include "tovi/store/store.h"

#include "search_runs.h"

namespace tovi::store {

namespace search {

namespace {

namespace checked = core::checked;

constexpr int64_t kMaxBatch = 500;
constexpr int64_t kMaxGrownBatch = 10'000;
constexpr int64_t kBatchPerMoment = 25;

constexpr const char* kFramesFirstSql =
    "SELECT f.id, f.captured_at, COALESCE(a.bundle_id, ''), COALESCE(a.name, ''), f.window_title, "
    "f.url, "
    "s.path, f.pts_ms "
    "FROM frames f LEFT JOIN apps a ON a.id = f.app_id JOIN segments s ON s.id = f.segment_id "
    "WHERE (?1 IS NULL OR a.name = ?1 COLLATE NOCASE OR a.bundle_id = ?1 COLLATE NOCASE) "
    "AND (?2 IS NULL OR f.captured_at >= ?2) "
    "AND (?3 IS NULL OR f.captured_at < ?3) "
    "AND (?4 IS NULL OR f.captured_at < ?4 OR (f.captured_at = ?4 AND f.id < ?5)) "
    "ORDER BY f.captured_at DESC, f.id DESC LIMIT ?6";

struct Cursor {
  int64_t captured_at = 0;
  int64_t id = 0;
  bool operator==(const Cursor&) const = default;
};

// The matched lines: a bitmap over their ids for the membership tests of every placement read,
// and, when asked for, the ids themselves in ascending order.
class MatchedLines {
 public:
  bool empty() const { return count_ == 0; }
  size_t count() const { return count_; }
  // All the ids, ascending, when there are at most the `keep` given to read().
  const std::vector<int64_t>& ids() const { return ids_; }

  bool contains(int64_t id) const {
    if (id >= 0 && id < kBitmapIds) {
      const auto word = static_cast<size_t>(id >> 6);
      return word < bits_.size() && (bits_[word] >> (id & 63) & 1) != 0;
    }
    return std::binary_search(outside_.begin(), outside_.end(), id);
  }

  // Reads every line id matching `match`, ascending, keeping the list while it holds no more
  // than `keep` ids.
  static MatchedLines read(db::Connection& c, const std::string& match, size_t keep) {
    MatchedLines m;
    auto st =
        c.cached("SELECT rowid FROM text_lines_fts WHERE text_lines_fts MATCH ?1 ORDER BY rowid");
    st.bind(1, match);
    while (st.step()) {
      const int64_t id = columns::i64(st, 0);
      if (++m.count_ <= keep) {
        m.ids_.push_back(id);
      } else if (!m.ids_.empty()) {
        m.ids_ = {};
      }
      if (id < 0 || id >= kBitmapIds) {
        m.outside_.push_back(id);
        continue;
      }
      const auto word = static_cast<size_t>(id >> 6);
      if (word >= m.bits_.size()) m.bits_.resize(std::max(word + 1, m.bits_.size() * 2));
      m.bits_[word] |= uint64_t{1} << (id & 63);
    }
    return m;
  }

 private:
  // Ids from 0 below this go into the bitmap (at most 16 MiB of it); any others are listed.
  static constexpr int64_t kBitmapIds = int64_t{1} << 27;
  std::vector<uint64_t> bits_;
  std::vector<int64_t> outside_;
  std::vector<int64_t> ids_;
  size_t count_ = 0;
};

// The frames-first plan's batch: the filtered frames older than the cursor, newest first.
std::vector<Candidate> read_batch(db::Connection& c, const SearchParams& params,
                                  const std::optional<Cursor>& cursor, int64_t batch) {
  auto st = c.cached(kFramesFirstSql);
  int i = 1;
  st.bind(i++, params.app);
  st.bind(i++, params.since);
  st.bind(i++, params.until);
  if (cursor) {
    st.bind(i++, cursor->captured_at);
    st.bind(i++, cursor->id);
  } else {
    st.bind_null(i++);
    st.bind_null(i++);
  }
  st.bind(i, batch);
  std::vector<Candidate> rows;
  while (st.step()) rows.push_back(read_candidate(st));
  return rows;
}

void count_matches(db::Connection& c, std::vector<Candidate>& candidates,
                   const MatchedLines& matched) {
  if (candidates.empty()) return;
  std::vector<int64_t> ids;
  ids.reserve(candidates.size());
  for (const Candidate& cand : candidates) ids.push_back(cand.id);
  const auto layouts = frame_text::layouts(c, ids);
  for (Candidate& cand : candidates) {
    auto it = layouts.find(cand.id);
    if (it == layouts.end()) continue;
    for (const Placement& p : it->second) {
      if (matched.contains(p.line_id)) ++cand.matched;
    }
  }
}

// Boxes of the matched lines of each representative frame, keyed by frame id.
std::unordered_map<int64_t, std::vector<LineBox>> matched_boxes(db::Connection& c,
                                                                const std::vector<Moment>& moments,
                                                                const MatchedLines& matched) {
  std::vector<int64_t> frame_ids;
  frame_ids.reserve(moments.size());
  for (const Moment& m : moments) frame_ids.push_back(m.best.id);
  auto layouts = frame_text::layouts(c, frame_ids);

  std::vector<int64_t> line_ids;
  for (auto& [frame_id, placements] : layouts) {
    std::erase_if(placements, [&](const Placement& p) { return !matched.contains(p.line_id); });
    for (const Placement& p : placements) line_ids.push_back(p.line_id);
  }
  reads::sort_unique(line_ids);
  const auto texts = reads::line_texts(c, line_ids);

  std::unordered_map<int64_t, std::vector<LineBox>> boxes;
  for (const auto& [frame_id, placements] : layouts)
    boxes.emplace(frame_id, frame_text::line_boxes(placements, texts));
  return boxes;
}

}  // namespace

Candidate read_candidate(const db::Statement& st) {
  Candidate c;
  c.id = columns::i64(st, 0);
  c.captured_at = columns::i64(st, 1);
  c.bundle_id = columns::text(st, 2);
  c.app_name = columns::text(st, 3);
  c.window_title = columns::opt_text(st, 4);
  c.url = columns::opt_text(st, 5);
  c.segment_path = columns::opt_text(st, 6);
  c.pts_ms = columns::i64(st, 7);
  return c;
}

namespace {

SearchPlan plan_for(int64_t matched_lines) {
  return matched_lines < kFramesFirstThreshold ? SearchPlan::LineRuns : SearchPlan::FramesFirst;
}

}  // namespace

SearchPlan probe_plan(db::Connection& c, const std::string& match) {
  auto st = c.cached("SELECT rowid FROM text_lines_fts WHERE text_lines_fts MATCH ?1 LIMIT ?2");
  st.bind(1, match);
  st.bind(2, kFramesFirstThreshold + 1);
  int64_t count = 0;
  while (st.step()) ++count;
  return plan_for(count);
}

void group_into_moments(std::vector<Moment>& moments, std::vector<Candidate>& candidates,
                        uint32_t limit) {
  for (Candidate& c : candidates) {
    if (moments.size() > limit) return;
    // The gap below is measured backwards in time: the candidates must come newest first.
    TOVI_INVARIANT(moments.empty() || c.captured_at <= moments.back().first_seen,
                   "search candidates are grouped newest first");
    if (!moments.empty()) {
      Moment& m = moments.back();
      if (c.bundle_id == m.best.bundle_id && c.window_title == m.best.window_title &&
          checked::sub(m.first_seen, c.captured_at) < kMomentGapMs) {
        m.first_seen = c.captured_at;
        const Candidate& b = m.best;
        const bool better = c.matched != b.matched           ? c.matched > b.matched
                            : c.captured_at != b.captured_at ? c.captured_at > b.captured_at
                                                             : c.id > b.id;
        if (better) m.best = std::move(c);
        continue;
      }
    }
    const int64_t at = c.captured_at;
    moments.push_back(Moment{std::move(c), at, at});
  }
}

namespace {

// The whole search on `c`. The plan is chosen here when it is Automatic: the same choice as the
// probe's (probe_plan) from the count of the matched lines, which are read in full anyway.
std::vector<SearchHit> run(db::Connection& c, const SearchParams& params, SearchPlan plan) {
  const size_t keep = plan == SearchPlan::FramesFirst ? 0
                      : plan == SearchPlan::LineRuns  ? SIZE_MAX
                                                      : static_cast<size_t>(kFramesFirstThreshold);
  const MatchedLines matched = MatchedLines::read(c, params.match, keep);
  if (matched.empty()) return {};
  if (plan == SearchPlan::Automatic) plan = plan_for(static_cast<int64_t>(matched.count()));
  const bool frames_first = plan == SearchPlan::FramesFirst;

  int64_t batch = std::min(checked::mul<int64_t>(params.limit, kBatchPerMoment), kMaxBatch);
  std::optional<Cursor> cursor;
  std::vector<Moment> moments;
  std::optional<RunFrames> run_frames;
  if (!frames_first) run_frames.emplace(c, params, matched.ids());
  for (;;) {
    std::vector<Candidate> candidates =
        frames_first ? read_batch(c, params, cursor, batch) : run_frames->next(batch);
    const auto returned = static_cast<int64_t>(candidates.size());
    std::optional<Cursor> next;
    if (!candidates.empty()) next = Cursor{candidates.back().captured_at, candidates.back().id};

    count_matches(c, candidates, matched);
    if (frames_first)
      std::erase_if(candidates, [](const Candidate& cand) { return cand.matched == 0; });
    const bool any_matched = !candidates.empty();
    group_into_moments(moments, candidates, params.limit);

    if (moments.size() > params.limit || returned < batch || next == cursor) break;
    cursor = next;
    if (frames_first && !any_matched)
      batch = std::min(checked::mul<int64_t>(batch, 4), kMaxGrownBatch);
  }
  if (moments.size() > params.limit) moments.resize(params.limit);

  const auto boxes = matched_boxes(c, moments, matched);
  std::vector<SearchHit> hits;
  hits.reserve(moments.size());
  for (Moment& m : moments) {
    SearchHit h;
    h.frame_id = m.best.id;
    h.captured_at = m.best.captured_at;
    h.first_seen = m.first_seen;
    h.last_seen = m.last_seen;
    h.bundle_id = std::move(m.best.bundle_id);
    h.app_name = std::move(m.best.app_name);
    h.window_title = std::move(m.best.window_title);
    h.url = std::move(m.best.url);
    h.segment_path = std::move(m.best.segment_path);
    h.pts_ms = m.best.pts_ms;
    if (auto it = boxes.find(h.frame_id); it != boxes.end()) h.lines = it->second;
    hits.push_back(std::move(h));
  }
  return hits;
}

}  // namespace
}  // namespace search

std::vector<SearchHit> Store::search(const SearchParams& params) {
  return search_with_plan(params, SearchPlan::Automatic);
}

std::vector<SearchHit> Store::search_with_plan(const SearchParams& params, SearchPlan plan) {
  SearchParams p = params;
  p.match = core::unicode::trim_white_space(params.match);
  if (p.limit == 0 || p.match.empty()) return {};
  return reader_.with([&](db::Connection& c) {
    // One read transaction for the dozens of statements of a search: one snapshot, and the
    // log's read lock is taken once rather than once per statement.
    db::Transaction snapshot(c);
    auto hits = search::run(c, p, plan);
    snapshot.commit();
    return hits;
  });
}

}  // namespace tovi::store
