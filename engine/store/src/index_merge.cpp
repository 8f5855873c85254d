// Merging the full-text index's segments while recording is idle.
#include <sqlite3.h>

#include "tovi/store/store.h"

namespace tovi::store {

namespace {

// Explicit merges take a level as soon as it holds two segments (the merges that run while lines
// are written keep their own, larger threshold): a merged index keeps one segment a level.
constexpr const char* kMergeThreshold = "2";

void set_merge_threshold(db::Connection& c) {
  {
    auto st = c.cached("SELECT v FROM text_lines_fts_config WHERE k = 'usermerge'");
    if (st.step() && st.text(0) == kMergeThreshold) return;
  }
  c.exec(std::string("INSERT INTO text_lines_fts(text_lines_fts, rank) VALUES ('usermerge', ") +
         kMergeThreshold + ")");
}

}  // namespace

bool Store::merge_index(int max_pages) {
  return writer_.with([&](db::Connection& c) {
    set_merge_threshold(c);
    // The merge tells whether it found anything to do only through the rows it changed: the
    // index's structure record and the pages it wrote are two or more.
    const sqlite3_int64 before = sqlite3_total_changes64(c.raw());
    auto st = c.cached("INSERT INTO text_lines_fts(text_lines_fts, rank) VALUES ('merge', ?1)");
    st.bind(1, static_cast<int64_t>(max_pages));
    st.run();
    return sqlite3_total_changes64(c.raw()) - before >= 2;
  });
}

}  // namespace tovi::store
