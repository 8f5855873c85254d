// Reminders: adding, listing the due ones and completing.
#include "input_checks.h"
#include "tovi/core/time.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"

namespace tovi::ffi {

// The creation time comes from the wall clock, not from the caller; frame_id may be empty, and
// due_at_ms is not checked, so a due time already past is accepted.
int64_t Engine::add_reminder(std::optional<int64_t> frame_id, int64_t due_at_ms,
                             const std::string& note) {
  input::require_utf8(note, "note");
  const int64_t created_at = core::time::now_ms();
  return mapped([&] { return store_->add_reminder(frame_id, created_at, due_at_ms, note); });
}

// Lists what the store reports as due at now_ms and converts each row field by field; rows is a
// mutable copy so each note can be moved out.
std::vector<FfiReminder> Engine::due_reminders(int64_t now_ms) {
  auto rows = mapped([&] { return store_->due_reminders(now_ms); });
  std::vector<FfiReminder> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    out.push_back(FfiReminder{.id = r.id,
                              .frame_id = r.frame_id,
                              .created_at_ms = r.created_at,
                              .due_at_ms = r.due_at,
                              .note = std::move(r.note),
                              .done_at_ms = r.done_at});
  }
  return out;
}

void Engine::complete_reminder(int64_t id, int64_t at_ms) {
  mapped([&] { store_->complete_reminder(id, at_ms); });
}

}  // namespace tovi::ffi
