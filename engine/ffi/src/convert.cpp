#include "tovi/ffi/convert.h"

#include <filesystem>

#include "tovi/core/text.h"

namespace tovi::ffi::convert {

std::optional<std::string> absolute_path(const std::string& data_dir, const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  const std::filesystem::path p(*stored);
  if (p.is_absolute()) return core::text::to_valid_utf8(*stored);
  return core::text::to_valid_utf8((std::filesystem::path(data_dir) / p).string());
}

}  // namespace tovi::ffi::convert
