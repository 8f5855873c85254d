/*
 * Reads stored frame layouts in batches and pairs layout placements with their line texts to build
 * the boxes a frame shows. layouts() decodes each frame_text row into placements keyed by frame
 * id. line_boxes() then keeps the placements whose line text was found.
 */
#include "tovi/store/frame_text.h"

#include "tovi/store/in_list.h"
#include "tovi/store/layout.h"

namespace tovi::store::frame_text {

Layouts layouts(db::Connection& c, std::span<const int64_t> frame_ids) {
  Layouts out;
  // The ids are bound in batches of kLayoutBatch per IN list. A frame without a frame_text row is
  // simply absent from the result.
  select_in(
      c, "SELECT frame_id, layout FROM frame_text WHERE frame_id IN (", frame_ids, kLayoutBatch,
      [](db::Statement& st, int index, int64_t id) { st.bind(index, id); },
      [&](db::Statement& st) { out[st.int64(0)] = layout::decode(st.blob(1)); });
  return out;
}

std::vector<LineBox> line_boxes(std::span<const Placement> placements, const LineTexts& texts) {
  std::vector<LineBox> out;
  // With no texts no placement can match, so the loop is skipped.
  if (texts.empty()) return out;
  out.reserve(placements.size());
  for (const Placement& p : placements) {
    auto it = texts.find(p.line_id);
    // A placement whose line has no text yields no box rather than one with empty text.
    if (it == texts.end()) continue;
    out.push_back(LineBox{it->second, p.x, p.y, p.w, p.h, p.source});
  }
  return out;
}

}  // namespace tovi::store::frame_text
