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

// The frame's window title as an extra line (normalised, box 0, 0, 0, 0, source window title), or
// nothing when the frame has no title or only white space.
std::optional<NewLine> title_line(const NewFrame& frame);

}  // namespace tovi::store::writes
