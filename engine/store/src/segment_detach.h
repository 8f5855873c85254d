#pragma once
// Detaching a segment's video file from the database: shared by segment deletion and video
// deletion, inside the caller's transaction.
#include <cstdint>
#include <optional>
#include <string>

#include "tovi/store/db.h"

namespace tovi::store::detach {

// Reads the segment's path (NotFound "segment" when there is no row) and queues its file in
// pending_unlinks when it has one. Returns the path.
std::optional<std::string> queue_segment_video(db::Connection& c, int64_t segment_id);

}  // namespace tovi::store::detach
