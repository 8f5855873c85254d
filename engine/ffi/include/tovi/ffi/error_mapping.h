#pragma once
// How failures inside the engine become ToviError: a missing row is NotFound, any other store
// failure Database, a failure of the pure logic InvalidInput, and a file-system failure that the
// facade meets itself Io ("{path}: {system error}").
#include <filesystem>
#include <system_error>
#include <utility>

#include "tovi/core/error.h"
#include "tovi/ffi/records.h"
#include "tovi/store/error.h"

namespace tovi::ffi {

ToviError to_tovi_error(const store::StoreError& e);
ToviError to_tovi_error(const core::CoreError& e);
ToviError io_error(const std::filesystem::path& path, const std::error_code& ec);

// Runs `f`, rethrowing store and logic failures as ToviError. Anything else passes through.
template <class F>
auto mapped(F&& f) -> decltype(std::forward<F>(f)()) {
  try {
    return std::forward<F>(f)();
  } catch (const store::StoreError& e) {
    throw to_tovi_error(e);
  } catch (const core::CoreError& e) {
    throw to_tovi_error(e);
  }
}

}  // namespace tovi::ffi
