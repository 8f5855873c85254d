#pragma once
// Unicode helpers over UTF-8 bytes that may be ill-formed: ill-formed sequences are never white
// space and pass through case mapping unchanged.
#include <string>
#include <string_view>

namespace tovi::core::unicode {

// `text` without leading and trailing characters that have the White_Space property.
std::string_view trim_white_space(std::string_view text);

// Only A-Z lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Full Unicode lower-case mapping of the root locale (so "İ" becomes "i" + U+0307).
std::string to_lower(std::string_view text);

}  // namespace tovi::core::unicode
