#pragma once
// The engine object behind every operation of the interface. The application opens one on its
// data directory; it is shared by reference counting and destroyed (closing both database
// connections) when the last reference goes. There is no close operation.
//
// Every operation is a member, implemented in the src/engine_<group>.cpp file named by its
// section below, and reports failures by throwing ToviError (see error_mapping.h). To add an
// operation: declare it in its group's section here, define it in that group's file (a new
// file needs no build change), and wrap its store and logic calls in `mapped(...)`.
//
// Locks: the store's writer and reader locks, the keep memory's and the recovered list's. No
// operation holds two at once. A read operation that reads more than once does so on one
// snapshot (Store::read), so a change committed meanwhile shows in all of its reads or none.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tovi/core/diff.h"
#include "tovi/core/time.h"
#include "tovi/ffi/records.h"
#include "tovi/store/model.h"
#include "tovi/store/store.h"

namespace tovi::ffi {

class Engine {
  struct Private {};

 public:
  // Checks the directory, opens (creating and migrating) "tovi.sqlite" in it, creates the
  // "segments" folder, repairs an unclean end of the previous run and deletes queued files.
  static std::shared_ptr<Engine> open(const std::string& data_dir);
  // Opens the memory of `data_dir` for reading only (engine_read_only.cpp): nothing is created,
  // migrated or repaired, so a recorder running meanwhile keeps its open span and segment.
  // NotFound when the directory holds no database; writing operations fail.
  static std::shared_ptr<Engine> open_read_only(const std::string& data_dir);

  Engine(Private, std::string data_dir, std::unique_ptr<store::Store> store);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The directory exactly as the caller gave it.
  const std::string& data_dir() const { return data_dir_; }

  // ---- opening, repair and segment files (engine.cpp, engine_recovery.cpp) ----
  // Segments this open had to finish that still have a path; the same list on every call.
  std::vector<FfiSegmentVideo> recovered_segments() const;
  // Finished segments that still have a video, oldest first.
  std::vector<FfiSegmentVideo> finished_segment_videos();
  // Deletes the files queued in pending_unlinks, dequeuing each one that is gone. Never fails:
  // a file that cannot be removed stays queued for the next drain.
  void drain_pending_unlinks();
  uint64_t pending_file_count();

  // ---- capture (engine_capture.cpp) ----
  // Never fails: an invalid thumbnail is answered with keep false and reason InvalidThumbnail.
  FfiKeepDecision evaluate_frame(const FfiThumbnail& thumbnail, int64_t now_ms, bool focus_changed);
  int64_t record_frame(const FfiNewFrame& frame);
  // `relative_path` is relative to the data directory (an absolute path is used unchanged).
  int64_t begin_segment(const std::string& relative_path, int64_t started_at_ms, uint32_t width,
                        uint32_t height);
  void finish_segment(int64_t segment_id, int64_t ended_at_ms, uint64_t bytes);
  int64_t begin_span(const std::string& bundle_id, const std::string& app_name,
                     const std::optional<std::string>& window_title,
                     const std::optional<std::string>& url, int64_t started_at_ms);
  void end_span(int64_t span_id, int64_t ended_at_ms);

  // ---- timeline, track, heat and moments (engine_timeline.cpp, engine_track.cpp) ----
  // Heat of `buckets` equal parts of [start_ms, end_ms), the spans touching it (not clipped) and
  // every frame in it.
  FfiTimeline timeline(int64_t start_ms, int64_t end_ms, uint32_t buckets);
  // Every frame of the range (at most 200,000) with the runs of one application and web host.
  FfiTrack timeline_track(int64_t start_ms, int64_t end_ms);
  // 24 hourly levels per local day of the range (at most 170 days), graded against the
  // heaviest hour of the whole answer.
  std::vector<FfiDayHeat> hourly_heat(int64_t start_ms, int64_t end_ms,
                                      const std::string& time_zone);
  // One frame with its text, the span on screen, today's visits, the last earlier visit and its
  // neighbours; "today" is the local day of the engine's clock.
  FfiMoment moment(int64_t frame_id, const std::string& time_zone);
  // The stored frame closest to `at_ms` (the earlier on a tie); nothing on an empty store.
  std::optional<FfiFrameStamp> nearest_moment(int64_t at_ms);

  // ---- search, activity and the day summary (engine_queries.cpp) ----
  // Moments matching the search text, newest first, at most `limit`. A text of filters alone
  // finds nothing. Frames captured before `from_ms` are left out as if they had never been
  // recorded, so a moment reaching back past it is found on its later frames.
  std::vector<FfiSearchHit> search(const std::string& query, uint32_t limit,
                                   const std::string& time_zone,
                                   std::optional<int64_t> from_ms = std::nullopt);
  // How [start_ms, end_ms) was spent, with the total of the period of equal length before it.
  FfiActivity activity(int64_t start_ms, int64_t end_ms, const std::string& time_zone);
  // The local day up to `now_ms`: time on screen, bytes kept, a heat strip and the top three
  // applications.
  FfiTodaySummary today_summary(int64_t now_ms, const std::string& time_zone, uint32_t buckets);

  // The wall clock that moment, search and activity read (the system clock unless replaced).
  // Replace it only before the engine is shared between threads.
  void set_clock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

  // ---- reminders (engine_reminders.cpp) ----
  int64_t add_reminder(std::optional<int64_t> frame_id, int64_t due_at_ms, const std::string& note);
  std::vector<FfiReminder> due_reminders(int64_t now_ms);
  void complete_reminder(int64_t id, int64_t at_ms);

  // ---- settings (engine_settings.cpp) ----
  // Saves the whole settings document (the capture interval clamped to 1..10 seconds) and
  // mirrors the excluded applications into excluded_apps, in one transaction.
  void update_settings(FfiSettings settings);
  // The saved settings; the defaults for whatever the document lacks or holds malformed. Fails
  // only when the settings table cannot be read.
  FfiSettings load_settings();

  // ---- erase, retention and storage (engine_erase.cpp, engine_retention.cpp, engine_storage.cpp)
  // ---- Deletes the frames of a finished segment whose pictures lie at or after `written_until_ms`
  // (ms from the segment's start). Refuses the segment being written.
  uint64_t drop_unwritten_frames(int64_t segment_id, int64_t written_until_ms);
  // Erases [start_ms, end_ms) (widened to whole segments), forgets the last kept thumbnail and
  // deletes the detached video files.
  FfiEraseResult erase(int64_t start_ms, int64_t end_ms);
  // The retention actions due at `now_ms`, oldest segment first, with absolute video paths.
  // Deletes queued files first, so that every pass retries earlier failures.
  std::vector<FfiRetentionAction> retention_plan(int64_t now_ms);
  // Records one carried-out action (`new_bytes`: the lighter copy's size, needed for reduce).
  // Reads only the action's segment id and kind.
  void apply_retention(const FfiRetentionAction& action, std::optional<uint64_t> new_bytes);
  FfiStorage storage();
  // One bounded step (kIndexMergeStepPages pages written) of merging the full-text index's
  // segments, for the moments recording is idle: the fewer segments, the cheaper an erase.
  // True while there is more to merge.
  bool compact_index();
  static constexpr int kIndexMergeStepPages = 128;

 private:
  // Tests reach the store through it (engine/ffi/tests/engine_test_util.h).
  friend struct EngineTesting;

  // Finishes the segments an unclean end left open and remembers them (open, step 7 and 8).
  void finish_unfinished_segments();
  // Size of the file a stored segment path names; 0 when it cannot be looked up.
  uint64_t stored_file_size(const std::string& stored_path) const;
  // A stored segment path made absolute against the data directory.
  std::filesystem::path file_of(const std::string& stored_path) const;

  std::string data_dir_;
  std::unique_ptr<store::Store> store_;
  core::diff::KeepPolicy keep_policy_;
  std::mutex keep_mutex_;
  core::diff::KeepMemory keep_memory_;
  mutable std::mutex recovered_mutex_;
  std::vector<store::RecoveredSegment> recovered_;
  std::function<int64_t()> clock_ = core::time::now_ms;
};

}  // namespace tovi::ffi
