#pragma once
// What a line's text is once stored: split at white space, joined with single spaces.
#include <cstddef>
#include <string>
#include <string_view>

namespace tovi::store::normalize {

// The byte length of the white-space character that starts at `text[pos]`, or 0 when none does.
// Only well-formed UTF-8 counts: invalid bytes are never white space.
size_t white_space_at(std::string_view text, size_t pos) noexcept;

// Splits at every white-space character, drops empty pieces and joins the rest with one U+0020.
// Nothing else changes; bytes that are not valid UTF-8 are kept as they are.
std::string normalize_text(std::string_view text);

}  // namespace tovi::store::normalize
