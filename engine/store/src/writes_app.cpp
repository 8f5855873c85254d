#include "writes.h"

namespace tovi::store::writes {

int64_t upsert_app_in(db::Connection& c, const std::string& bundle_id, const std::string& name) {
  {
    auto st = c.cached(
        "INSERT INTO apps (bundle_id, name) VALUES (?1, ?2) "
        "ON CONFLICT(bundle_id) DO UPDATE SET name = excluded.name WHERE apps.name <> excluded.name");
    st.bind(1, bundle_id).bind(2, name);
    st.run();
  }
  auto st = c.cached("SELECT id FROM apps WHERE bundle_id = ?1");
  st.bind(1, bundle_id);
  st.step_row();
  return st.int64(0);
}

}  // namespace tovi::store::writes
