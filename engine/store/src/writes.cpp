#include "tovi/store/writes.h"

#include "tovi/store/normalize.h"

namespace tovi::store::writes {

int64_t upsert_app_in(db::Connection& c, std::string_view bundle_id, std::string_view name) {
  // An unchanged name writes nothing.
  c.cached(
       "INSERT INTO apps (bundle_id, name) VALUES (?1, ?2) ON CONFLICT(bundle_id) DO UPDATE"
       " SET name = excluded.name WHERE apps.name <> excluded.name")
      .bind(1, bundle_id)
      .bind(2, name)
      .run();
  auto st = c.cached("SELECT id FROM apps WHERE bundle_id = ?1");
  st.bind(1, bundle_id);
  st.step_row();
  return st.int64(0);
}

std::optional<NewLine> title_line(const NewFrame& frame) {
  if (!frame.window_title) return std::nullopt;
  std::string text = normalize::normalize_text(*frame.window_title);
  if (text.empty()) return std::nullopt;
  NewLine line;
  line.text = std::move(text);
  line.source = kSourceWindowTitle;
  return line;
}

}  // namespace tovi::store::writes
