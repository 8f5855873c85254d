#pragma once
// Conversions between the store's values and the interface's records.
#include <optional>
#include <string>

namespace tovi::ffi::convert {

// A stored segment path as an absolute path: an absolute one unchanged, any other joined to the
// data directory; invalid UTF-8 replaced by U+FFFD. No stored path, no result.
std::optional<std::string> absolute_path(const std::string& data_dir, const std::optional<std::string>& stored);

}  // namespace tovi::ffi::convert
