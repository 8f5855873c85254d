#pragma once
// Just enough UTF-8 for the configuration editors: validation and encoding of one scalar.
#include <cstdint>
#include <string>
#include <string_view>

namespace tovi::agents::utf8 {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
inline bool valid(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte gives n, the count of continuation bytes, and its payload bits; continuation
    // bytes 80–BF as leads, C0 and C1 (only overlong two-byte forms) and F5–FF (beyond U+10FFFF)
    // are refused at once.
    size_t n;
    uint32_t v;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      v = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the string fails; the subtraction cannot wrap because i is
    // below s.size().
    if (s.size() - i - 1 < n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      v = (v << 6) | (cc & 0x3F);
    }
    // Two-byte overlongs are already excluded by the C2 lower bound, so only three- and four-byte
    // forms need range checks: E0 80 80 decodes to 0, below 0x800, and fails.
    if ((n == 2 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) ||
        (n == 3 && (v < 0x10000 || v > 0x10FFFF))) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// Picks the length from the value's range, e.g. 0xE9 becomes C3 A9; it does not reject surrogates
// or values above 0x10FFFF, so callers screen v first as readEscape does.
inline void append(std::string& out, uint32_t v) {
  if (v < 0x80) {
    out.push_back(static_cast<char>(v));
  } else if (v < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (v >> 6)));
    out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
  } else if (v < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (v >> 12)));
    out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (v >> 18)));
    out.push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
  }
}

}  // namespace tovi::agents::utf8
