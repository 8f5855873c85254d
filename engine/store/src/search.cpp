// Full-text search: finds the frames whose lines match, pages through them newest first with a
// keyset cursor and groups them into moments of one application and window.
#include "tovi/store/search.h"

#include "tovi/core/invariant.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "columns.h"
#include "tovi/core/checked.h"
#include "tovi/core/unicode_text.h"
#include "tovi/store/frame_text.h"
#include "tovi/store/reads.h"
#include "tovi/store/store.h"

#include "line_matcher.h"
#include "search_runs.h"

namespace tovi::store {

namespace search {

namespace {

namespace checked = core::checked;

constexpr int64_t kMaxBatch = 500;
constexpr int64_t kMaxGrownBatch = 10'000;
constexpr int64_t kBatchPerMoment = 25;
// Lines a newest-first walk may test by their text before the search reads the whole match.
constexpr size_t kWalkedLinesBudget = 50'000;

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

  // Every matched line is known from the start.
  bool classify(const frame_text::Layouts&) { return true; }

  bool contains(int64_t id) const {
    if (id >= 0 && id < kBitmapIds) {
      const auto word = static_cast<size_t>(id >> 6);
      return word < bits_.size() && (bits_[word] >> (id & 63) & 1) != 0;
    }
    return std::binary_search(outside_.begin(), outside_.end(), id);
  }

  // Reads the line ids matching `match`, ascending (at most `limit` of them), keeping the list
  // while it holds no more than `keep` ids.
  static MatchedLines read(db::Connection& c, const std::string& match, size_t keep,
                           int64_t limit = -1) {
    MatchedLines m;
    auto st = c.cached(
        "SELECT rowid FROM text_lines_fts WHERE text_lines_fts MATCH ?1 ORDER BY rowid LIMIT ?2");
    st.bind(1, match).bind(2, limit);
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

// The lines of the frames a newest-first walk has met, told apart as they come, a batch of
// frames at a time, without reading the whole match. Recent lines are dense in recent frames:
// the match is read over the range of line ids they cover (the index answers a range of ids
// cheaply), widening the range downwards as the walk goes back. The few older lines that show in
// the same frames are tested one by one against their text, up to a budget.
class WalkedLines {
 public:
  WalkedLines(db::Connection& c, const std::string& match, LineMatcher& matcher, size_t budget)
      : c_(c), match_(match), matcher_(matcher), budget_(budget) {
    auto st = c.cached("SELECT MAX(id) FROM text_lines");
    st.step_row();
    top_ = st.is_null(0) ? 0 : st.int64(0);
  }

  bool contains(int64_t id) const {
    if (in_range(id)) return std::binary_search(in_range_.begin(), in_range_.end(), id);
    auto it = tested_.find(id);
    return it != tested_.end() && it->second;
  }

  // Tells apart the lines of `layouts` not met before. False once more lines would have to be
  // tested one by one than the budget allows.
  bool classify(const frame_text::Layouts& layouts) {
    std::vector<int64_t> unknown;
    for (const auto& [frame_id, placements] : layouts) {
      for (const Placement& p : placements) {
        if (!in_range(p.line_id) && !tested_.contains(p.line_id)) unknown.push_back(p.line_id);
      }
    }
    reads::sort_unique(unknown);
    if (unknown.empty()) return true;
    if (!matcher_.has_short_prefix()) widen_range(unknown);
    if (unknown.size() > budget_) return false;
    budget_ -= unknown.size();
    const frame_text::LineTexts texts = reads::line_texts(c_, unknown);
    for (int64_t id : unknown) {
      auto it = texts.find(id);
      tested_.emplace(id, it != texts.end() && matcher_.matches(it->second));
    }
    return true;
  }

 private:
  // Reading the match over a range of ids costs little per id next to testing a line by its
  // text: the range takes in every unknown line down to where they thin out below one in this
  // many ids.
  static constexpr int64_t kSparsest = 64;

  // Extends the range read from the index down over the dense top of `unknown` (ascending), and
  // leaves in `unknown` the lines below it.
  void widen_range(std::vector<int64_t>& unknown) {
    // Everything up to the newest line may show, so the range's top is the newest line.
    const int64_t top = covered_from_ ? checked::sub<int64_t>(*covered_from_, 1) : top_;
    std::optional<size_t> lowest;  // index into `unknown` of the range's new lower end
    for (size_t i = unknown.size(); i-- > 0;) {
      const auto above = static_cast<int64_t>(unknown.size() - i);
      const int64_t width = checked::add<int64_t>(checked::sub(top, unknown[i]), 1);
      if (checked::mul(above, kSparsest) >= width) lowest = i;
    }
    if (!lowest) return;
    const int64_t from = unknown[*lowest];
    auto st = c_.cached(
        "SELECT rowid FROM text_lines_fts WHERE text_lines_fts MATCH ?1 AND rowid >= ?2 AND "
        "rowid <= ?3 ORDER BY rowid");
    st.bind(1, match_).bind(2, from).bind(3, top);
    std::vector<int64_t> ids;
    while (st.step()) ids.push_back(columns::i64(st, 0));
    ids.insert(ids.end(), in_range_.begin(), in_range_.end());
    in_range_ = std::move(ids);
    covered_from_ = from;
    unknown.resize(*lowest);
  }

  bool in_range(int64_t id) const { return covered_from_ && id >= *covered_from_; }

  db::Connection& c_;
  const std::string& match_;
  LineMatcher& matcher_;
  size_t budget_;
  int64_t top_ = 0;  // the newest line of the snapshot
  // Lines from covered_from_ up are told apart by the match read over that range.
  std::optional<int64_t> covered_from_;
  std::vector<int64_t> in_range_;  // the matched ones, ascending
  // Lines below it that were tested by their text.
  std::unordered_map<int64_t, bool> tested_;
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

// Counts each candidate's placements that carry a matched line. False when `lines` could not
// tell which of the candidates' lines match (only a WalkedLines over its budget gives up).
template <class Lines>
bool count_matches(db::Connection& c, std::vector<Candidate>& candidates, Lines& lines) {
  if (candidates.empty()) return true;
  std::vector<int64_t> ids;
  ids.reserve(candidates.size());
  for (const Candidate& cand : candidates) ids.push_back(cand.id);
  const auto layouts = frame_text::layouts(c, ids);
  if (!lines.classify(layouts)) return false;
  for (Candidate& cand : candidates) {
    auto it = layouts.find(cand.id);
    if (it == layouts.end()) continue;
    for (const Placement& p : it->second) {
      if (lines.contains(p.line_id)) ++cand.matched;
    }
  }
  return true;
}

// Boxes of the matched lines of each representative frame, keyed by frame id.
template <class Lines>
std::unordered_map<int64_t, std::vector<LineBox>> matched_boxes(db::Connection& c,
                                                                const std::vector<Moment>& moments,
                                                                const Lines& matched) {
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
  return plan_for(
      static_cast<int64_t>(MatchedLines::read(c, match, 0, kFramesFirstThreshold + 1).count()));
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

// The walk shared by the plans: candidates newest first, a batch at a time, grouped into moments
// until one moment beyond the limit is open or the candidates run out. The frames-first walk
// (`runs` absent) reads the filtered frames and keeps those that show a line of `lines`, growing
// its batch past stretches without any; the line-runs walk takes the frames inside the runs of
// the matched lines as they come. Nothing when `lines` gave up.
template <class Lines>
std::optional<std::vector<Moment>> walk(db::Connection& c, const SearchParams& params, Lines& lines,
                                        RunFrames* runs) {
  int64_t batch = std::min(checked::mul<int64_t>(params.limit, kBatchPerMoment), kMaxBatch);
  std::optional<Cursor> cursor;
  std::vector<Moment> moments;
  for (;;) {
    std::vector<Candidate> candidates =
        runs ? runs->next(batch) : read_batch(c, params, cursor, batch);
    const auto returned = static_cast<int64_t>(candidates.size());
    std::optional<Cursor> next;
    if (!candidates.empty()) next = Cursor{candidates.back().captured_at, candidates.back().id};

    if (!count_matches(c, candidates, lines)) return std::nullopt;
    if (!runs) std::erase_if(candidates, [](const Candidate& cand) { return cand.matched == 0; });
    const bool any_matched = !candidates.empty();
    group_into_moments(moments, candidates, params.limit);

    if (moments.size() > params.limit || returned < batch || next == cursor) break;
    cursor = next;
    if (!runs && !any_matched) batch = std::min(checked::mul<int64_t>(batch, 4), kMaxGrownBatch);
  }
  return moments;
}

std::optional<std::vector<Moment>> walk_runs(db::Connection& c, const SearchParams& params,
                                             MatchedLines& matched) {
  RunFrames runs(c, params, matched.ids());
  return walk(c, params, matched, &runs);
}

// The first `limit` moments as hits, with the matched lines of their representative frames.
template <class Lines>
std::vector<SearchHit> hits_of(db::Connection& c, std::vector<Moment>& moments, uint32_t limit,
                               const Lines& lines) {
  if (moments.size() > limit) moments.resize(limit);
  const auto boxes = matched_boxes(c, moments, lines);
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

// The search through the whole set of matched lines. The plan is chosen here when it is
// Automatic: the same choice as the probe's (probe_plan) from the count of the matched lines,
// which are read in full anyway.
std::vector<SearchHit> run_over_all_lines(db::Connection& c, const SearchParams& params,
                                          SearchPlan plan) {
  const size_t keep = plan == SearchPlan::FramesFirst ? 0
                      : plan == SearchPlan::LineRuns  ? SIZE_MAX
                                                      : static_cast<size_t>(kFramesFirstThreshold);
  MatchedLines matched = MatchedLines::read(c, params.match, keep);
  if (matched.empty()) return {};
  if (plan == SearchPlan::Automatic) plan = plan_for(static_cast<int64_t>(matched.count()));
  std::vector<Moment> moments = plan == SearchPlan::FramesFirst ? *walk(c, params, matched, nullptr)
                                                                : *walk_runs(c, params, matched);
  return hits_of(c, moments, params.limit, matched);
}

// The whole search on `c`. Where the expression can be tested line by line, the automatic plan
// probes the index: few matching lines are all of them, and the runs plan takes them; many (or a
// one-character prefix, which the index answers only slowly however few lines are asked for)
// walk the newest frames first, telling their lines apart as they come. That walk gives up after
// a budget of lines, and the search then reads the whole match. Every plan gives the same hits.
std::vector<SearchHit> run(db::Connection& c, const SearchParams& params, SearchPlan plan) {
  if (plan == SearchPlan::Automatic || plan == SearchPlan::NewestFirst) {
    std::optional<LineMatcher> matcher = LineMatcher::make(c, params.match);
    if (!matcher) {
      if (plan == SearchPlan::NewestFirst) plan = SearchPlan::FramesFirst;
      return run_over_all_lines(c, params, plan);
    }
    if (plan == SearchPlan::Automatic && !matcher->has_short_prefix()) {
      MatchedLines few = MatchedLines::read(c, params.match, SIZE_MAX, kFramesFirstThreshold + 1);
      if (few.empty()) return {};
      if (plan_for(static_cast<int64_t>(few.count())) == SearchPlan::LineRuns) {
        std::vector<Moment> moments = *walk_runs(c, params, few);
        return hits_of(c, moments, params.limit, few);
      }
    }
    const size_t budget = plan == SearchPlan::NewestFirst ? SIZE_MAX : kWalkedLinesBudget;
    WalkedLines lines(c, params.match, *matcher, budget);
    if (auto moments = walk(c, params, lines, nullptr))
      return hits_of(c, *moments, params.limit, lines);
    plan = SearchPlan::Automatic;
  }
  return run_over_all_lines(c, params, plan);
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
