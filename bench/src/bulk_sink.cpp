/*
 * Writes generated data through the store's own write functions, batching many calls into one
 * transaction. Every write method first calls ensure_transaction, which issues BEGIN on the writer
 * connection when no transaction is open. record_frame counts frames and commits once
 * frames_per_transaction_ of them have accumulated. flush, end_of_day and the destructor commit
 * whatever is pending. Segments and spans written between frames join the same open transaction.
 */
#include "tovi/bench/bulk_sink.h"

#include "tovi/store/store.h"
#include "tovi/store/writes.h"

namespace tovi::bench {

namespace {

store::NewFrame to_store(const GenFrame& f) {
  store::NewFrame out{
      .captured_at = f.captured_at_ms,
      .segment_id = f.segment_id,
      .pts_ms = f.pts_ms,
      .bundle_id = f.bundle_id,
      .app_name = f.app_name,
      .window_title = f.window_title,
      .url = f.url,
      .change_ratio = f.change_ratio,
      .lines = {},
  };
  out.lines.reserve(f.lines.size());
  for (const auto& l : f.lines) {
    // As the engine converts recorded lines: accessibility or recognised, never a title line.
    out.lines.push_back(store::NewLine{
        .text = l.text,
        .x = l.x,
        .y = l.y,
        .w = l.w,
        .h = l.h,
        .source = l.accessibility ? store::kSourceAccessibility : store::kSourceRecognition,
    });
  }
  return out;
}

}  // namespace

BulkSink::BulkSink(const std::filesystem::path& data_dir, int frames_per_transaction)
    : store_(store::Store::open(data_dir / "tovi.sqlite")),
      frames_per_transaction_(frames_per_transaction) {
  // Building only: a big page cache keeps the indexes in memory between commits.
  store_->with_writer([](store::db::Connection& c) { c.pragma("cache_size", "-1048576"); });
}

BulkSink::~BulkSink() {
  // A failing final commit is swallowed rather than thrown out of the destructor.
  try {
    flush();

  } catch (...) {
  }
}

void BulkSink::ensure_transaction() {
  // The flag prevents a second BEGIN while a transaction is already open.
  if (in_transaction_) return;
  store_->with_writer([](store::db::Connection& c) { c.exec("BEGIN"); });
  in_transaction_ = true;
}

void BulkSink::flush() {
  if (!in_transaction_) return;
  store_->with_writer([](store::db::Connection& c) { c.exec("COMMIT"); });
  in_transaction_ = false;
  // The count is reset so the next batch starts from zero.
  pending_frames_ = 0;
}

int64_t BulkSink::begin_segment(const std::string& path, int64_t started_at_ms, uint32_t width,
                                uint32_t height) {
  ensure_transaction();
  return store_->with_writer([&](store::db::Connection& c) {
    c.cached("INSERT INTO segments (path, started_at, width, height) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, path)
        .bind(2, started_at_ms)
        .bind(3, static_cast<int64_t>(width))
        .bind(4, static_cast<int64_t>(height))
        .run();
    // Reads the new segment id on the same connection, inside the writer callback.
    return c.last_insert_rowid();
  });
}

void BulkSink::finish_segment(int64_t id, int64_t ended_at_ms, uint64_t bytes) {
  ensure_transaction();
  store_->with_writer([&](store::db::Connection& c) {
    c.cached("UPDATE segments SET ended_at = ?2, bytes = ?3 WHERE id = ?1")
        .bind(1, id)
        .bind(2, ended_at_ms)
        .bind(3, static_cast<int64_t>(bytes))
        .run();
  });
}

int64_t BulkSink::begin_span(const std::string& bundle_id, const std::string& app_name,
                             const std::optional<std::string>& window_title,
                             const std::optional<std::string>& url, int64_t started_at_ms) {
  ensure_transaction();
  return store_->with_writer([&](store::db::Connection& c) {
    // The app is upserted for every span, and its id links the span row.
    const int64_t app_id = store::writes::upsert_app_in(c, bundle_id, app_name);
    c.cached("INSERT INTO spans (app_id, window_title, url, started_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, app_id)
        .bind(2, window_title)
        .bind(3, url)
        .bind(4, started_at_ms)
        .run();
    return c.last_insert_rowid();
  });
}

void BulkSink::end_span(int64_t id, int64_t ended_at_ms) {
  ensure_transaction();
  store_->with_writer([&](store::db::Connection& c) {
    c.cached("UPDATE spans SET ended_at = ?2 WHERE id = ?1").bind(1, id).bind(2, ended_at_ms).run();
  });
}

int64_t BulkSink::record_frame(const GenFrame& frame) {
  ensure_transaction();
  const store::NewFrame converted = to_store(frame);
  const int64_t id = store_->with_writer(
      [&](store::db::Connection& c) { return store::writes::insert_frame_in(c, converted); });
  // With a batch size of 2000, the 2000th frame commits; segment and span writes alone never
  // trigger a commit.
  if (++pending_frames_ >= frames_per_transaction_) flush();
  return id;
}

void BulkSink::end_of_day() { flush(); }

}  // namespace tovi::bench
