#pragma once
// The entries that do not simply call the facade member of their operation's name.
#include <cstdint>
#include <optional>
#include <string>

#include <tovi/ffi/engine.h>
#include <tovi/ffi/entry.h>
#include <tovi/ffi/error_mapping.h>

namespace tovi::ffi::entry {

// The interface's version; it needs nothing of the engine.
inline std::string run(Tag<Operation::version>, Chosen, Engine&) {
  return TOVI_FFI_INTERFACE_VERSION;
}

// The settings document, as the facade loads it.
inline FfiSettings run(Tag<Operation::settings>, Chosen, Engine& engine) {
  return engine.load_settings();
}

}  // namespace tovi::ffi::entry
