#pragma once
// Rows read for the timeline and the moment screen, and the shared machinery of list reads:
// parameter binding, row readers and the batched line-text lookup.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tovi/store/db.h"
#include "tovi/store/frame_text.h"
#include "tovi/store/model.h"

namespace tovi::store {

// One frame reduced to what a scrubber needs.
struct FrameStamp {
  int64_t id = 0;
  int64_t captured_at = 0;
  float change_ratio = 0.0f;
  bool operator==(const FrameStamp&) const = default;
};

// One focus span with its application.
struct SpanRow {
  int64_t id = 0;
  std::string bundle_id;
  std::string name;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;  // absent while the span is open
  bool operator==(const SpanRow&) const = default;
};

// One frame with everything the moment screen shows.
struct FrameDetail {
  int64_t id = 0;
  int64_t captured_at = 0;
  float change_ratio = 0.0f;
  std::string bundle_id;  // empty when the frame has no application row
  std::string app_name;   // likewise
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  int64_t segment_id = 0;
  std::optional<std::string> segment_path;  // absent once the video was deleted
  int64_t segment_started_at = 0;
  int64_t pts_ms = 0;
  uint8_t tier = 0;
  std::vector<LineBox> lines;  // window-title lines excluded
  bool operator==(const FrameDetail&) const = default;
};

namespace reads {

// A bound parameter: NULL, an integer or a text.
using Param = std::variant<std::nullptr_t, int64_t, std::string>;

// Binds `params` to ?1, ?2, ... in order.
void bind_all(db::Statement& st, std::span<const Param> params);

// Runs `sql` (through the connection's statement cache) with `params` and returns every row as
// read by `read`.
template <class Read>
auto query_rows(db::Connection& c, const std::string& sql, std::initializer_list<Param> params,
                Read&& read) {
  using Row = decltype(read(std::declval<const db::Statement&>()));
  auto st = c.cached(sql);
  bind_all(st, std::span<const Param>(params.begin(), params.size()));
  std::vector<Row> rows;
  while (st.step()) rows.push_back(read(static_cast<const db::Statement&>(st)));
  return rows;
}

// Columns 0..2: id, captured_at, change_ratio.
FrameStamp read_stamp(const db::Statement& st);
// Columns 0..6: id, bundle_id, name, window_title, url, started_at, ended_at.
SpanRow read_span(const db::Statement& st);

// The most ids one text lookup statement binds.
inline constexpr size_t kTextBatch = 500;

// Texts of the given line ids (sorted ascending, no duplicates), looked up at most kTextBatch per
// statement. Ids whose row is gone are absent from the map.
frame_text::LineTexts line_texts(db::Connection& c, std::span<const int64_t> ids);

// Sorts `ids` ascending and removes duplicates.
void sort_unique(std::vector<int64_t>& ids);

}  // namespace reads
}  // namespace tovi::store
