#include "tovi/core/unicode_text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tovi/core/text.h"

namespace tovi::core::unicode {

std::string_view trim_white_space(std::string_view s) {
  size_t begin = s.size();
  size_t end = 0;
  for (size_t p = 0; p < s.size();) {
    const text::Decoded d = text::decode_at(s, p);
    if (!d.valid || !text::is_white_space(d.code_point)) {
      begin = std::min(begin, p);
      end = p + d.length;
    }
    p += d.length;
  }
  return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string to_lower(std::string_view s) {
  const bool ascii =
      std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // ICU measures text in int32_t; nothing this large reaches the engine, but it must not be cut.
  if (ascii || s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return ascii_lower(s);
  }
  std::string out;
  out.reserve(s.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // Root locale: no language-specific rules. Ill-formed sequences are copied unchanged.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink,
                            nullptr, status);
  // Case mapping fails only when memory runs out; the text then keeps its letter case.
  if (U_FAILURE(status)) return std::string(s);
  return out;
}

}  // namespace tovi::core::unicode
