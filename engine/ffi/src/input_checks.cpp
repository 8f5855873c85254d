/*
 * Implements the argument checks: blank and UTF-8 tests on text, the segment path rules and range
 * order, each failing with ToviError::invalid_input.
 */
#include "input_checks.h"

#include <filesystem>

#include "tovi/core/text.h"
#include "tovi/ffi/records.h"

namespace tovi::ffi::input {

bool is_blank(std::string_view text) noexcept {
  for (size_t pos = 0; pos < text.size();) {
    const auto d = core::text::decode_at(text, pos);
    // Invalid UTF-8 counts as not blank, so it is left for require_utf8 to reject; empty text is
    // blank.
    if (!d.valid || !core::text::is_white_space(d.code_point)) return false;
    pos += d.length;
  }
  return true;
}

void require_utf8(const std::string& text, std::string_view what) {
  if (!core::text::is_valid_utf8(text))
    throw ToviError::invalid_input(std::string(what) + " is not valid UTF-8");
}

void require_utf8(const std::optional<std::string>& text, std::string_view what) {
  if (text) require_utf8(*text, what);
}

void check_segment_path(const std::string& path) {
  if (is_blank(path)) throw ToviError::invalid_input("segment path must not be empty");
  require_utf8(path, "segment path");
  // A NUL byte would cut the path short once it reaches the C file calls.
  if (path.find('\0') != std::string::npos) {
    throw ToviError::invalid_input("segment path must not contain a NUL character");
  }
  const std::filesystem::path p(path);
  // Absolute paths pass as they are; relative ones are refused if any component is "..", for
  // example a/../b.
  if (p.is_absolute()) return;
  for (const auto& part : p) {
    if (part == "..")
      throw ToviError::invalid_input("segment path must not lead out of the data directory");
  }
}

void check_range(int64_t start_ms, int64_t end_ms) {
  // Equal ends pass, so an empty range is allowed.
  if (end_ms < start_ms) throw ToviError::invalid_input("range end precedes its start");
}

}  // namespace tovi::ffi::input
