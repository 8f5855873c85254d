// Start-up repair, the lists of segment videos and the deletion of detached video files.
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tovi/ffi/convert.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/error_mapping.h"

namespace tovi::ffi {

namespace fs = std::filesystem;

fs::path Engine::file_of(const std::string& stored_path) const {
  const fs::path p(stored_path);
  return p.is_absolute() ? p : fs::path(data_dir_) / p;
}

uint64_t Engine::stored_file_size(const std::string& stored_path) const {
  std::error_code ec;
  const auto size = fs::file_size(file_of(stored_path), ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

void Engine::finish_unfinished_segments() {
  auto finished = mapped([&] {
    return store_->finish_unfinished_segments(
        [this](const std::string& p) { return stored_file_size(p); });
  });
  // Taken only after the store released its writer lock.
  std::lock_guard lock(recovered_mutex_);
  recovered_ = std::move(finished);
}

std::vector<FfiSegmentVideo> Engine::recovered_segments() const {
  std::lock_guard lock(recovered_mutex_);
  std::vector<FfiSegmentVideo> out;
  for (const auto& s : recovered_) {
    if (auto path = convert::absolute_path(data_dir_, s.path)) {
      out.push_back(FfiSegmentVideo{.segment_id = s.id, .path = std::move(*path)});
    }
  }
  return out;
}

std::vector<FfiSegmentVideo> Engine::finished_segment_videos() {
  const auto rows = mapped([&] { return store_->segments(); });
  std::vector<FfiSegmentVideo> out;
  // The store lists newest first; the answer is oldest first.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (!it->ended_at) continue;
    if (auto path = convert::absolute_path(data_dir_, it->path)) {
      out.push_back(FfiSegmentVideo{.segment_id = it->id, .path = std::move(*path)});
    }
  }
  return out;
}

void Engine::drain_pending_unlinks() {
  std::vector<std::string> queued;
  try {
    queued = store_->pending_unlinks();
  } catch (const store::StoreError&) {
    return;  // retried by the next drain
  }
  for (const auto& stored : queued) {
    // A plain file removal: a directory is never removed and stays queued.
    if (::unlink(file_of(stored).c_str()) != 0 && errno != ENOENT) continue;
    try {
      store_->unlink_done(stored);
    } catch (const store::StoreError&) {
      // The file is gone; a later drain finds it missing and dequeues it.
    }
  }
}

uint64_t Engine::pending_file_count() {
  return mapped([&] { return static_cast<uint64_t>(store_->pending_unlinks().size()); });
}

}  // namespace tovi::ffi
