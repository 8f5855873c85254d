#include "tovi/store/normalize.h"

#include <cstdint>

namespace tovi::store::normalize {

namespace {

bool continuation(uint8_t b) noexcept { return (b & 0xC0) == 0x80; }

// Decodes the well-formed UTF-8 character at `text[pos]` (no overlong forms, surrogates or values
// above U+10FFFF). Returns its length, or 0 when the bytes there are not one; `out` gets the value.
size_t decode(std::string_view text, size_t pos, char32_t& out) noexcept {
  const size_t left = text.size() - pos;
  const auto b0 = static_cast<uint8_t>(text[pos]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t len;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (left < len) return 0;
  const auto b1 = static_cast<uint8_t>(text[pos + 1]);
  if (b1 < lo || b1 > hi) return 0;
  char32_t c = b0 & (0x7F >> len);
  c = (c << 6) | (b1 & 0x3F);
  for (size_t k = 2; k < len; ++k) {
    const auto b = static_cast<uint8_t>(text[pos + k]);
    if (!continuation(b)) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  out = c;
  return len;
}

}  // namespace

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

size_t white_space_at(std::string_view text, size_t pos) noexcept {
  if (pos >= text.size()) return 0;
  char32_t c = 0;
  const size_t len = decode(text, pos, c);
  return len != 0 && is_white_space(c) ? len : 0;
}

std::string normalize_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;  // white space seen since the last kept character
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    size_t len = decode(text, pos, c);
    if (len != 0 && is_white_space(c)) {
      gap = true;
      pos += len;
      continue;
    }
    if (len == 0) len = 1;  // an invalid byte stays, on its own
    if (gap && !out.empty()) out.push_back(' ');
    gap = false;
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

}  // namespace tovi::store::normalize
