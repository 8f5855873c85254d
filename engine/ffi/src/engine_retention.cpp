// Retention: planning from the settings and the finished segments, and recording each action.
#include <unordered_map>

#include "tovi/core/retention.h"
#include "tovi/ffi/convert.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"
#include "tovi/ffi/log.h"

namespace tovi::ffi {

namespace {

namespace retention = core::retention;

retention::RetentionPolicy policy_of(const FfiSettings& s) {
  return retention::policy_from(s.full_quality_days, s.lighter_copy_months,
                                s.storage_limit_gigabytes,
                                s.after_lighter_copy == FfiAfterLighterCopy::DeleteEverything
                                    ? retention::AfterLighterCopy::DeleteEverything
                                    : retention::AfterLighterCopy::KeepText);
}

FfiRetentionKind to_ffi(retention::RetentionKind k) {
  switch (k) {
    case retention::RetentionKind::Reduce: return FfiRetentionKind::Reduce;
    case retention::RetentionKind::DeleteVideo: return FfiRetentionKind::DeleteVideo;
    case retention::RetentionKind::DeleteSegment: return FfiRetentionKind::DeleteSegment;
  }
  return FfiRetentionKind::Reduce;
}

}  // namespace

std::vector<FfiRetentionAction> Engine::retention_plan(int64_t now_ms) {
  drain_pending_unlinks();
  const auto policy = policy_of(load_settings());
  const auto open = mapped([&] { return store_->open_segment(); });
  const auto rows = mapped([&] { return store_->segments(); });

  // Finished segments only, never the one being written.
  std::vector<retention::RetentionSegment> finished;
  std::unordered_map<int64_t, const store::SegmentRow*> by_id;
  for (const auto& row : rows) {
    if (!row.ended_at || (open && open->id == row.id)) continue;
    finished.push_back(
        {.id = row.id, .started_at = row.started_at, .bytes = row.bytes, .tier = row.tier});
    by_id.emplace(row.id, &row);
  }

  std::vector<FfiRetentionAction> actions;
  for (const auto& a : retention::plan(policy, finished, now_ms)) {
    actions.push_back(FfiRetentionAction{
        .segment_id = a.id,
        .kind = to_ffi(a.kind),
        .segment_path = convert::absolute_path(data_dir_, by_id.at(a.id)->path),
    });
  }
  return actions;
}

void Engine::apply_retention(const FfiRetentionAction& action, std::optional<uint64_t> new_bytes) {
  const int64_t id = action.segment_id;
  switch (action.kind) {
    case FfiRetentionKind::Reduce:
      if (!new_bytes)
        throw ToviError::invalid_input("reducing a segment needs its new size in bytes");
      // The lighter copy replaced the file in place: nothing to delete.
      mapped([&] { store_->mark_segment_reduced(id, *new_bytes); });
      return;
    case FfiRetentionKind::DeleteVideo: mapped([&] { store_->delete_segment_video(id); }); break;
    case FfiRetentionKind::DeleteSegment: {
      const auto deletion = mapped([&] { return store_->delete_segment(id); });
      // The segment is gone either way; only the log may still hold its text until a later
      // purge, so this is worth a note but not a failure (that would leave its file behind).
      if (!deletion.purge_complete) {
        log::line("segment " + std::to_string(id) +
                  " deleted, but the write-ahead log could not be purged yet: a reader still holds "
                  "a snapshot");
      }
      break;
    }
  }
  drain_pending_unlinks();
}

}  // namespace tovi::ffi
