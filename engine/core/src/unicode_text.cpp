#include "unicode_text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tovi::core::unicode {

namespace {

// ICU indexes UTF-8 with int32_t, so scans look at most this many bytes at either end.
constexpr size_t kWindow = static_cast<size_t>(std::numeric_limits<int32_t>::max());

const uint8_t* bytes(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

bool is_white(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::string_view head = text.substr(0, kWindow);
  int32_t length = static_cast<int32_t>(head.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes(head), next, length, c);
    if (!is_white(c)) break;
    begin = next;
  }
  text.remove_prefix(static_cast<size_t>(begin));

  std::string_view tail = text.substr(text.size() - std::min(text.size(), kWindow));
  int32_t end = static_cast<int32_t>(tail.size());
  while (end > 0) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(bytes(tail), 0, prev, c);
    if (!is_white(c)) break;
    end = prev;
  }
  text.remove_suffix(tail.size() - static_cast<size_t>(end));
  return text;
}

std::string to_lower(std::string_view text) {
  if (text.size() > kWindow || is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                            nullptr, status);
  // Case mapping fails only when memory runs out; the text then keeps its letter case.
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace tovi::core::unicode
