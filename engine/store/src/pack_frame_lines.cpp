#include "tovi/store/schema.h"

namespace tovi::store::schema {

// Placeholder until the frame text layout exists: only drops the old table.
void pack_frame_lines(db::Connection& c) { c.exec("DROP TABLE frame_lines"); }

}  // namespace tovi::store::schema
