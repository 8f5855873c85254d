#pragma once
// Checks of text arguments that reach the engine from the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovi::ffi::input {

// True when the text holds nothing but Unicode White_Space (or nothing at all).
bool is_blank(std::string_view text) noexcept;

// Throws InvalidInput "{what} is not valid UTF-8" unless `text` is well-formed UTF-8.
void require_utf8(const std::string& text, std::string_view what);
void require_utf8(const std::optional<std::string>& text, std::string_view what);

// A video path as beginSegment takes it: not blank, valid UTF-8, no NUL byte, and, when
// relative, no ".." component (erase and retention later delete whatever the stored path
// names, so it must not lead out of the data directory).
void check_segment_path(const std::string& path);

// Throws InvalidInput "range end precedes its start" when `end_ms` is before `start_ms`.
void check_range(int64_t start_ms, int64_t end_ms);

}  // namespace tovi::ffi::input
