#include "tovi/store/store.h"

#include <system_error>

#include "tovi/store/schema.h"

namespace tovi::store {

std::string placeholders(size_t count) {
  std::string s;
  if (count == 0) return s;
  s.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    if (i) s.push_back(',');
    s.push_back('?');
  }
  return s;
}

std::unique_ptr<Store> Store::open(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  const fs::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) throw StoreError::create_directory(parent.string(), ec.message());
  }

  const std::string p = path.string();
  db::Connection writer = db::Connection::open(p);
  schema::apply_writer_pragmas(writer);
  if (schema::migrate(writer) > 0) {
    schema::release_free_pages(writer);
    auto st = writer.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    st.step_row();
  }

  db::Connection reader = db::Connection::open(p);
  schema::apply_reader_pragmas(reader);

  std::unique_ptr<Store> store(new Store());
  store->path_ = path;
  store->writer_.set(std::move(writer));
  store->reader_.set(std::move(reader));
  return store;
}

}  // namespace tovi::store
