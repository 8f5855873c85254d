#pragma once
// UTF-8 checks shared by both halves: validation, and repair that puts one U+FFFD in place of
// every maximal subpart of an ill-formed sequence (the practice the Unicode standard recommends,
// so "\xE2\x82" becomes one replacement character and "\xFF\xFF" two).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovi::interface::utf8 {

// One step over the bytes at `at`: a well-formed character of `length` bytes, or, when
// `valid` is false, the maximal subpart of an ill-formed sequence (at least one byte).
struct Step {
  std::size_t length;
  bool valid;
};

constexpr Step step(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {1, true};
  std::size_t trail = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the first trailing byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  for (std::size_t k = 1; k <= trail; ++k) {
    if (at + k >= text.size()) return {k, false};
    const std::uint8_t b = byte(at + k);
    if (b < low || b > high) return {k, false};
    low = 0x80;
    high = 0xBF;
  }
  return {trail + 1, true};
}

// The offset of the first ill-formed byte, or nothing when the whole text is valid UTF-8.
constexpr std::optional<std::size_t> first_invalid(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Step s = step(text, at);
    if (!s.valid) return at;
    at += s.length;
  }
  return std::nullopt;
}

// The text with every maximal ill-formed subpart replaced by U+FFFD.
inline std::string replace_invalid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Step s = step(text, at);
    if (s.valid) {
      out.append(text.substr(at, s.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    at += s.length;
  }
  return out;
}

}  // namespace tovi::interface::utf8
