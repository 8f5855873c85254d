#include "tovi/store/store.h"

#include <map>
#include <system_error>

#include "checkpointer.h"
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
  schema::keep_totals(writer);

  db::Connection reader = db::Connection::open(p);
  schema::apply_reader_pragmas(reader);

  // The connection the background checkpoints run on. It checkpoints only once it has read the
  // database and so opened its log.
  db::Connection sync = db::Connection::open(p);
  sync.set_busy_timeout(5000);
  begin_snapshot(sync);

  std::unique_ptr<Store> store(new Store());
  store->path_ = path;
  store->writer_.set(std::move(writer));
  store->reader_.set(std::move(reader));
  store->learn_span_bounds();
  Store* s = store.get();
  store->checkpointer_ =
      std::make_unique<Checkpointer>(std::move(sync), [s] { return s->writer_.activity(); });
  store->writer_.with([&](db::Connection& c) { s->checkpointer_->attach(c.raw()); });
  return store;
}

Store::Store() = default;

Store::~Store() {
  if (!checkpointer_) return;
  try {
    writer_.with([](db::Connection& c) { Checkpointer::detach(c.raw()); });
  } catch (const StoreError&) {
    // Taken (already detached) or poisoned: nothing commits on it any more.
  }
  checkpointer_.reset();
}

std::optional<db::Connection> Store::take_writer() {
  span_bounds_.forget();
  auto c = writer_.take();
  if (c) Checkpointer::detach(c->raw());
  return c;
}

void Store::learn_span_bounds() {
  // A file this program does not know (a newer version's) has no spans to bound.
  const bool has_spans = writer_.with([&](db::Connection& c) {
    auto st = c.cached("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'spans'");
    return st.step();
  });
  if (!has_spans) return;
  writer_.with([&](db::Connection& c) {
    db::Transaction tx(c);
    int64_t longest = 0;
    {
      auto st = c.cached("SELECT MAX(ended_at - started_at) FROM spans WHERE ended_at IS NOT NULL");
      st.step_row();
      // A difference beyond the integer range comes back as a REAL; it reads clamped.
      if (!st.is_null(0)) longest = st.int64(0);
    }
    std::map<int64_t, int64_t> open;
    {
      auto st = c.cached("SELECT id, started_at FROM spans WHERE ended_at IS NULL");
      while (st.step()) open.emplace(st.int64(0), st.int64(1));
    }
    tx.commit();
    span_bounds_.learn(longest, open);
  });
}

void Store::hold_checkpoints(db::Connection& writer) { Checkpointer::stand_aside(writer.raw()); }

void Store::begin_snapshot(db::Connection& c) {
  auto st = c.cached("SELECT 1 FROM sqlite_schema LIMIT 1");
  st.run();
}

}  // namespace tovi::store
