#pragma once
// Text lines of one frame write: deduplicated line rows, the frame's layout and its line runs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "tovi/store/db.h"
#include "tovi/store/model.h"

namespace tovi::store::lines {

inline constexpr size_t kHashBatch = 400;

// A line's identity: the first 16 bytes of the BLAKE3 hash of its normalised text.
using LineHash = std::array<uint8_t, 16>;

LineHash line_hash(std::string_view normalized_text);

struct LineHashHasher {
  size_t operator()(const LineHash& h) const noexcept {
    size_t v;
    std::memcpy(&v, h.data(), sizeof v);  // already uniformly distributed
    return v;
  }
};
using LineIds = std::unordered_map<LineHash, int64_t, LineHashHasher>;

// The ids of those of `hashes` that already have a text_lines row, looked up at most 400 at a time.
LineIds existing_line_ids(db::Connection& c, std::span<const LineHash> hashes);

// Stores the lines of frame `frame_id` (already inserted): new text_lines rows, the frame_text
// layout and the line runs. `lines` are the frame's lines in the caller's order; `title` is the
// window title's line, which always comes last. Lines that normalise to nothing are dropped; a
// frame with no line left gets no layout and no runs. Runs inside the caller's transaction.
void insert_frame_lines(db::Connection& c, int64_t frame_id, std::span<const NewLine> lines,
                        const std::optional<NewLine>& title = std::nullopt);

}  // namespace tovi::store::lines
