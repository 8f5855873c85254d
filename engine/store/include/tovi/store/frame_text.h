#pragma once
// Reading frames' packed text layouts and joining them with their lines' texts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tovi/store/db.h"
#include "tovi/store/model.h"

namespace tovi::store::frame_text {

inline constexpr size_t kLayoutBatch = 500;

using Layouts = std::unordered_map<int64_t, std::vector<Placement>>;
using LineTexts = std::unordered_map<int64_t, std::string>;

// The decoded placements of those of `frame_ids` that have a frame_text row. The first database
// or decoding error (StoreError::InvalidLayout) ends the call.
Layouts layouts(db::Connection& c, std::span<const int64_t> frame_ids);

// The placements whose line id is in `texts`, joined with their text, in placement order.
std::vector<LineBox> line_boxes(std::span<const Placement> placements, const LineTexts& texts);

}  // namespace tovi::store::frame_text
