// Fuzzes the TOML string reader: for any UTF-8 text s, reading quoted(s) gives s back and stops
// just past the closing quote; on arbitrary bytes the reader either fails without moving or
// moves forward inside the bytes and gives UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tovi/agents/toml_scanner.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80                 ? 0
               : c >= 0xC2 && c <= 0xDF ? 1
               : c >= 0xE0 && c <= 0xEF ? 2
               : c >= 0xF0 && c <= 0xF4 ? 3
                                        : 9;
    if (n == 9 || s.size() - i - 1 < n) return false;
    uint32_t v = n == 0 ? c : c & (0x3F >> n);
    for (size_t k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      v = (v << 6) | (cc & 0x3F);
    }
    if ((n == 1 && v < 0x80) || (n == 2 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) ||
        (n == 3 && (v < 0x10000 || v > 0x10FFFF))) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovi::agents::toml;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  size_t pos = 0;
  const auto read = readString(bytes, pos);
  if (read) {
    check(pos > 0 && pos <= size && validUtf8(*read));
  } else {
    check(pos == 0);
  }

  if (validUtf8(bytes)) {
    const std::string q = quoted(bytes) + " tail";
    size_t p = 0;
    const auto back = readString(q, p);
    check(back && *back == bytes && p == q.size() - 5);
  }
  return 0;
}
