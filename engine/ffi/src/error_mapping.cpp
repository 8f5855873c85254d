/*
 * Translates store and core failures into ToviError: a store NotFound stays not found, any other
 * store error becomes a database error, core errors become invalid input, and io_error prefixes
 * the path to the system message.
 */
#include "tovi/ffi/error_mapping.h"

namespace tovi::ffi {

ToviError to_tovi_error(const store::StoreError& e) {
  if (e.kind() == store::StoreError::Kind::NotFound) return ToviError::not_found(e.what());
  return ToviError::database(e.what());
}

ToviError to_tovi_error(const core::CoreError& e) { return ToviError::invalid_input(e.what()); }

ToviError io_error(const std::filesystem::path& path, const std::error_code& ec) {
  return ToviError::io(path.string() + ": " + ec.message());
}

}  // namespace tovi::ffi
