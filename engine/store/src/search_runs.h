#pragma once
// The line-runs plan's candidates: the frames whose id lies inside a run of a matched line, with
// the search's filters, newest first (capture time, then id, both descending), a batch at a time.
//
// The runs of the matched lines are read once per search and merged into disjoint id ranges.
// When those ranges cover few ids, their frames are gathered and sorted once; otherwise the
// frames are walked newest first through the capture-time index and each id is looked up in the
// ranges, stopping as soon as a batch is full. Either way each batch holds exactly the rows the
// plan's statement (a join of the runs with the frames, filtered, ordered and limited) gives for
// the same cursor, without joining every run again for every batch.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tovi/store/db.h"
#include "tovi/store/search.h"

namespace tovi::store::search {

class RunFrames {
 public:
  // `matched`: the matched line ids, ascending.
  RunFrames(db::Connection& c, const SearchParams& params, const std::vector<int64_t>& matched);
  RunFrames(const RunFrames&) = delete;
  RunFrames& operator=(const RunFrames&) = delete;

  // The next candidates after those already returned, at most `batch` of them.
  std::vector<Candidate> next(int64_t batch);

 private:
  bool covers(int64_t frame_id) const;
  bool app_passes(const std::optional<int64_t>& app_id) const;
  void gather();
  // The ids of the next frames in the ranges (gathered ones already filtered), newest first.
  std::vector<int64_t> next_ids(size_t count);

  db::Connection& c_;
  std::optional<std::vector<int64_t>> apps_;  // with an application filter: the ids passing it
  std::vector<std::pair<int64_t, int64_t>> ranges_;  // disjoint [first, last], ascending
  int64_t lower_ = 0, upper_ = 0;                    // captured_at bounds, inclusive
  bool empty_ = false;
  // Gathered frames (captured_at, id), newest first, and how many were consumed.
  bool gathered_ = false;
  std::vector<std::pair<int64_t, int64_t>> frames_;
  size_t consumed_ = 0;
  // The walk: the last frame it looked at.
  std::optional<std::pair<int64_t, int64_t>> walked_to_;
  bool walk_done_ = false;
};

}  // namespace tovi::store::search
