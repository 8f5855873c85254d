#include "search_runs.h"

#include "tovi/core/invariant.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "columns.h"
#include "tovi/store/in_list.h"

namespace tovi::store::search {

namespace {

// Ranges covering at most this many ids are gathered; wider ones are walked.
constexpr uint64_t kGatherLimit = 50'000;
constexpr size_t kIdBatch = 500;

constexpr const char* kCandidatesSql =
    "SELECT f.id, f.captured_at, COALESCE(a.bundle_id, ''), COALESCE(a.name, ''), f.window_title, "
    "f.url, "
    "s.path, f.pts_ms, f.app_id "
    "FROM frames f LEFT JOIN apps a ON a.id = f.app_id JOIN segments s ON s.id = f.segment_id "
    "WHERE f.id IN (";

constexpr const char* kWalkSql =
    "SELECT captured_at, id FROM frames WHERE captured_at >= ?1 AND captured_at <= ?2 "
    "ORDER BY captured_at DESC, id DESC";

// (captured_at, id) newest first.
bool newer(const std::pair<int64_t, int64_t>& a, const std::pair<int64_t, int64_t>& b) {
  return a > b;
}

}  // namespace

RunFrames::RunFrames(db::Connection& c, const SearchParams& params,
                     const std::vector<int64_t>& matched)
    : c_(c) {
  lower_ = params.since.value_or(std::numeric_limits<int64_t>::min());
  upper_ = std::numeric_limits<int64_t>::max();
  if (params.until) {
    if (*params.until == std::numeric_limits<int64_t>::min())
      empty_ = true;
    else
      upper_ = *params.until - 1;
  }
  if (lower_ > upper_) empty_ = true;
  if (params.app) {
    // A frame passes the filter exactly when its application row's name or bundle identifier
    // equals the filter, ASCII case ignored; a frame without an application row never passes.
    auto st = c.cached(
        "SELECT id FROM apps WHERE name = ?1 COLLATE NOCASE OR bundle_id = ?1 COLLATE NOCASE");
    st.bind(1, *params.app);
    apps_.emplace();
    while (st.step()) apps_->push_back(columns::i64(st, 0));
    std::sort(apps_->begin(), apps_->end());
    if (apps_->empty()) empty_ = true;
  }
  if (empty_) return;

  std::vector<std::pair<int64_t, int64_t>> runs;
  select_in(
      c, "SELECT first_frame, last_frame FROM line_runs WHERE line_id IN (",
      std::span<const int64_t>(matched), kIdBatch,
      [](db::Statement& st, int index, int64_t id) { st.bind(index, id); },
      [&](db::Statement& st) {
        const int64_t first = columns::i64(st, 0), last = columns::i64(st, 1);
        if (first <= last) runs.emplace_back(first, last);
      });
  std::sort(runs.begin(), runs.end());
  for (const auto& r : runs) {
    if (!ranges_.empty() && r.first <= ranges_.back().second) {
      ranges_.back().second = std::max(ranges_.back().second, r.second);
    } else {
      ranges_.push_back(r);
    }
  }
  if (ranges_.empty()) {
    empty_ = true;
    return;
  }
  // covers() and gather() look frames up in the merged runs as disjoint ascending ranges.
  for (size_t i = 1; i < ranges_.size(); ++i) {
    TOVI_INVARIANT(ranges_[i - 1].second < ranges_[i].first,
                   "merged line runs are disjoint and ascending");
  }
  uint64_t covered = 0;
  for (const auto& r : ranges_) {
    covered += static_cast<uint64_t>(r.second) - static_cast<uint64_t>(r.first) + 1;
    if (covered > kGatherLimit) return;
  }
  gather();
}

bool RunFrames::covers(int64_t frame_id) const {
  auto it = std::upper_bound(
      ranges_.begin(), ranges_.end(), frame_id,
      [](int64_t id, const std::pair<int64_t, int64_t>& r) { return id < r.first; });
  return it != ranges_.begin() && frame_id <= std::prev(it)->second;
}

bool RunFrames::app_passes(const std::optional<int64_t>& app_id) const {
  if (!apps_) return true;
  return app_id && std::binary_search(apps_->begin(), apps_->end(), *app_id);
}

void RunFrames::gather() {
  gathered_ = true;
  auto st = c_.cached("SELECT captured_at, id, app_id FROM frames WHERE id >= ?1 AND id <= ?2");
  for (const auto& r : ranges_) {
    st.bind(1, r.first).bind(2, r.second);
    while (st.step()) {
      const int64_t at = columns::i64(st, 0);
      if (at < lower_ || at > upper_ || !app_passes(columns::opt_i64(st, 2))) continue;
      frames_.emplace_back(at, columns::i64(st, 1));
    }
    st.reset();
  }
  std::sort(frames_.begin(), frames_.end(), newer);
}

std::vector<int64_t> RunFrames::next_ids(size_t count) {
  std::vector<int64_t> ids;
  if (gathered_) {
    while (consumed_ < frames_.size() && ids.size() < count)
      ids.push_back(frames_[consumed_++].second);
    return ids;
  }
  if (walk_done_) return ids;
  // The walk resumes below the last frame it looked at.
  auto st = c_.cached(kWalkSql);
  st.bind(1, lower_).bind(2, walked_to_ ? walked_to_->first : upper_);
  while (ids.size() < count) {
    if (!st.step()) {
      walk_done_ = true;
      break;
    }
    const std::pair<int64_t, int64_t> at{columns::i64(st, 0), columns::i64(st, 1)};
    if (walked_to_ && !newer(*walked_to_, at)) continue;
    walked_to_ = at;
    if (covers(at.second)) ids.push_back(at.second);
  }
  return ids;
}

std::vector<Candidate> RunFrames::next(int64_t batch) {
  std::vector<Candidate> out;
  if (empty_) return out;
  while (static_cast<int64_t>(out.size()) < batch) {
    const std::vector<int64_t> ids = next_ids(static_cast<size_t>(batch) - out.size());
    if (ids.empty()) break;
    // Frames whose segment row is missing or that fail the application filter (met here when
    // walking) are no candidates and make room for further ones.
    std::unordered_map<int64_t, Candidate> rows;
    select_in(
        c_, kCandidatesSql, std::span<const int64_t>(ids), kIdBatch,
        [](db::Statement& st, int index, int64_t id) { st.bind(index, id); },
        [&](db::Statement& st) {
          if (!app_passes(columns::opt_i64(st, 8))) return;
          Candidate cand = read_candidate(st);
          rows.emplace(cand.id, std::move(cand));
        });
    for (int64_t id : ids) {
      if (auto it = rows.find(id); it != rows.end()) out.push_back(std::move(it->second));
    }
  }
  return out;
}

}  // namespace tovi::store::search
