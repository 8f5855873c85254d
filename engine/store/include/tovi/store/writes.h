#pragma once
// Small writes shared by the frame and span writes.
#include <cstdint>
#include <optional>
#include <string_view>

#include "tovi/store/db.h"
#include "tovi/store/model.h"

namespace tovi::store::writes {

// The id of the apps row for `bundle_id`, inserted when missing and renamed when `name` differs.
// Runs inside the caller's transaction.
int64_t upsert_app_in(db::Connection& c, std::string_view bundle_id, std::string_view name);

// Inserts the frame row with its application, text lines, layout and runs; returns the new frame
// id. Runs inside the caller's transaction (Store::insert_frame is this in a transaction of its
// own; the benchmark's data builder batches many frames into one).
int64_t insert_frame_in(db::Connection& c, const NewFrame& frame);

// The frame's window title as an extra line (normalised, box 0, 0, 0, 0, source window title), or
// nothing when the frame has no title or only white space.
std::optional<NewLine> title_line(const NewFrame& frame);

}  // namespace tovi::store::writes
