#pragma once
// Removing frames with their text, segments and spans. An erase, a segment deletion and the
// drop of unwritten frames stage the ids to delete in temporary tables of the writer connection
// and delete by set-based statements; the helpers here run on that connection inside (or, for
// the purge, after) the caller's transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovi/store/db.h"

namespace tovi::store {

// A segment row taken whole by an erase.
struct ErasedSegment {
  std::optional<std::string> path;
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;
  bool operator==(const ErasedSegment&) const = default;
};

struct EraseOutcome {
  // Relative video paths of the segments taken (queued in pending_unlinks), oldest first.
  std::vector<std::string> paths;
  uint64_t frames_removed = 0;
  // The range actually erased: the requested one widened to the segments taken whole.
  int64_t erased_from = 0;
  int64_t erased_to = 0;
  // Free pages released and the write-ahead log checkpointed and truncated. False leaves erased
  // content possibly in the log until a later purge succeeds; the erase stands either way.
  bool purge_complete = true;
};

// What a segment deletion did. The deletion is committed whatever `purge_complete` says.
struct SegmentDeletion {
  std::optional<std::string> path;  // the former video path, queued for deletion
  bool purge_complete = true;
};

namespace erase {

// Creates (or empties) erased_frames and erased_lines, and erased_segments when asked.
void reset_staging(db::Connection& c, bool with_segments);
// The staged segments, oldest first.
std::vector<ErasedSegment> erased_segments(db::Connection& c);
// Deletes the staged frames (their layouts go with them), drops or re-bounds the runs of the
// lines they showed and deletes the lines no run is left for. Returns the frames deleted.
uint64_t delete_staged_frames(db::Connection& c);
// Cuts [start, end) out of the spans: a span covering it is split in two, spans inside go,
// spans reaching into it are shortened.
void erase_spans(db::Connection& c, int64_t start, int64_t end);
// Releases the free pages and checkpoints the write-ahead log with TRUNCATE, at most three
// attempts with a short busy timeout. CheckpointBusy when a reader keeps its snapshot.
void purge_deleted_pages(db::Connection& c);

}  // namespace erase

}  // namespace tovi::store
