/*
 * Writes a captured frame: resolves the app to its id, inserts the frame row, then writes the
 * frame's text lines against the new frame id. insert_frame_in expects the caller to manage the
 * transaction. Store::insert_frame wraps it in one on the writer connection, so the app, frame and
 * lines commit together.
 */
#include "tovi/store/lines.h"
#include "tovi/store/store.h"
#include "tovi/store/writes.h"

namespace tovi::store {

namespace writes {

int64_t insert_frame_in(db::Connection& c, const NewFrame& frame) {
  // The app id must exist before the frame row refers to it.
  const int64_t app_id = upsert_app_in(c, frame.bundle_id, frame.app_name);
  c.cached(
       "INSERT INTO frames (captured_at, segment_id, pts_ms, app_id, window_title, url, "
       "change_ratio)"
       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, frame.captured_at)
      .bind(2, frame.segment_id)
      .bind(3, frame.pts_ms)
      .bind(4, app_id)
      .bind(5, frame.window_title)
      .bind(6, frame.url)
      .bind(7, static_cast<double>(frame.change_ratio))
      .run();
  // Read right after the insert, before the line writes run further statements on the connection.
  const int64_t frame_id = c.last_insert_rowid();
  // The window title, from title_line, is written alongside the recognized lines.
  lines::insert_frame_lines(c, frame_id, frame.lines, title_line(frame));
  return frame_id;
}

}  // namespace writes

int64_t Store::insert_frame(const NewFrame& frame) {
  return writer_.with([&](db::Connection& c) {
    // The commit runs only after the frame and all its lines are written, so an exception before
    // it leaves nothing committed by this call.
    db::Transaction tx(c);
    const int64_t frame_id = writes::insert_frame_in(c, frame);
    tx.commit();
    return frame_id;
  });
}

}  // namespace tovi::store
