#pragma once
// Row writes shared by several store operations; each runs inside the caller's transaction.
#include <cstdint>
#include <string>

#include "tovi/store/db.h"

namespace tovi::store::writes {

// The id of the application row for `bundle_id`, inserting it or updating its name.
int64_t upsert_app_in(db::Connection& c, const std::string& bundle_id, const std::string& name);

}  // namespace tovi::store::writes
