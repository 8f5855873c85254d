#pragma once
// UTF-8 helpers for text that reaches the engine from outside and may be malformed.
#include <cstddef>
#include <string>
#include <string_view>

namespace tovi::core::text {

// One step of decoding: a scalar value and the bytes it took. An ill-formed sequence yields
// `valid == false` and the length of its maximal prefix that could have begun a character
// (at least 1), so a decoder never reads past the text and always moves forward.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the character starting at byte `pos` (which must be below `s.size()`).
Decoded decode_at(std::string_view s, std::size_t pos) noexcept;

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c) noexcept;

bool is_valid_utf8(std::string_view s) noexcept;

// The text with every ill-formed sequence replaced by U+FFFD; valid text comes back unchanged.
std::string to_valid_utf8(std::string_view s);

// The text between double quotes, with double quotes and backslashes escaped by a backslash,
// \t \r \n \0 for those controls, \u{hex} for other control characters and \xHH for each byte
// of an ill-formed sequence, so the result is always valid UTF-8 and shows the input exactly.
std::string quoted_debug(std::string_view s);

}  // namespace tovi::core::text
