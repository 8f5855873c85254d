#include "tovi/store/normalize.h"

#include "tovi/core/text.h"

namespace tovi::store::normalize {

size_t white_space_at(std::string_view text, size_t pos) noexcept {
  if (pos >= text.size()) return 0;
  const auto d = core::text::decode_at(text, pos);
  return d.valid && core::text::is_white_space(d.code_point) ? d.length : 0;
}

std::string normalize_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;  // white space seen since the last kept character
  size_t pos = 0;
  while (pos < text.size()) {
    const auto d = core::text::decode_at(text, pos);
    if (d.valid && core::text::is_white_space(d.code_point)) {
      gap = true;
      pos += d.length;
      continue;
    }
    // Ill-formed bytes are never white space and stay exactly as they were.
    if (gap && !out.empty()) out.push_back(' ');
    gap = false;
    out.append(text.substr(pos, d.length));
    pos += d.length;
  }
  return out;
}

}  // namespace tovi::store::normalize
