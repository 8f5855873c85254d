#pragma once
// A diagnostic: the same frame read whole and read by its read plan, side by side.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <vector>

#include "tovi/text/recognized_line.h"
#include "tovi/text/text_recognizer.h"

namespace tovi::text {

struct IncrementalReadCheck {
  struct Outcome {
    std::vector<RecognizedLine> previous;     // the previous frame read whole
    std::vector<RecognizedLine> whole;        // the current frame read whole
    std::vector<RecognizedLine> incremental;  // the current frame's lines by the read plan
    std::optional<std::int64_t> regionCount;  // regions read; nothing when the whole frame was read
    double wholeMilliseconds = 0;
    double incrementalMilliseconds = 0;  // signatures and plan included
  };

  // Reads both frames with a recognizer of its own (`options`). A failing read fails the check.
  static asio::awaitable<Outcome> compare(TextFrame previous, TextFrame current,
                                          TextRecognizer::Options options = {});
};

}  // namespace tovi::text
