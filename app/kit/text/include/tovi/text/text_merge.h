#pragma once
// Recognized text and accessibility text of the same frame, combined.
#include <cstdint>
#include <vector>

#include "tovi/text/recognized_line.h"

namespace tovi::text {

struct MergedText {
  std::vector<RecognizedLine> lines;
  std::int64_t replaced = 0;  // recognized lines left out because accessibility text covers them
};

// Every accessibility line stays (its text is exact); a recognized line is dropped when the
// centre of its box lies in an exact accessibility box enlarged by `tolerance`, or when its folded
// key (at least `minimumEstimatedKeyLength` characters) occurs in the folded key of an
// accessibility line whose box is only estimated. Result: the accessibility lines, then the kept
// recognized lines, each in its order.
struct TextMerge {
  static constexpr double tolerance = 0.002;
  static constexpr int minimumEstimatedKeyLength = 4;

  static MergedText merge(const std::vector<RecognizedLine>& ocr,
                          const std::vector<RecognizedLine>& accessibility);

  // The text folded case- and diacritic-insensitively, reduced to its letters and numbers.
  static QString foldedKey(const QString& text);
  // Length of a folded key in user-perceived characters.
  static int keyLength(const QString& key);
};

}  // namespace tovi::text
