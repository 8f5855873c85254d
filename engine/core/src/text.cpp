#include "tovi/core/text.h"

#include <cstdint>

#include "tovi/interface/utf8.h"

namespace tovi::core::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

Decoded decode_at(std::string_view s, std::size_t pos) noexcept {
  // Well-formedness (no overlong forms, surrogates or values above U+10FFFF) is decided by the
  // one UTF-8 stepper both halves of the engine boundary share; here only the value is added.
  const auto step = interface::utf8::step(s, pos);
  if (!step.valid) return {kReplacement, step.length, false};
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (step.length == 1) return {b0, 1, true};
  char32_t cp = b0 & (0x7F >> step.length);
  for (std::size_t k = 1; k < step.length; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  return {cp, step.length, true};
}

bool is_white_space(char32_t c) noexcept {
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  switch (c) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return false;
  }
}

bool is_valid_utf8(std::string_view s) noexcept {
  return !interface::utf8::first_invalid(s).has_value();
}

std::string to_valid_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  return interface::utf8::replace_invalid(s);
}

std::string quoted_debug(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decode_at(s, i);
    if (!d.valid) {
      for (std::size_t k = 0; k < d.length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        out += "\\x";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
      }
    } else {
      const char32_t c = d.code_point;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case 0: out += "\\0"; break;
        default:
          if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            char buf[8];
            int n = 0;
            for (char32_t v = c; v != 0; v >>= 4) buf[n++] = kHex[v & 0xF];
            out += "\\u{";
            while (n > 0) out.push_back(buf[--n]);
            out.push_back('}');
          } else {
            out.append(s.substr(i, d.length));
          }
      }
    }
    i += d.length;
  }
  out.push_back('"');
  return out;
}

}  // namespace tovi::core::text
