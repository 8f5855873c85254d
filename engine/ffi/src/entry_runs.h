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
inline std::string run(Tag<Operation::version>, Chosen, Engine&) { return "0.1.0"; }

template <class E>
auto run(Tag<Operation::settings>, Chosen, E& engine) {
  if constexpr (requires { engine.load_settings(); }) {
    return engine.load_settings();
  } else {
    return NotWired{};
  }
}

// Straight to the store's nearest frame, unless the facade offers the operation itself.
template <class E>
auto run(Tag<Operation::nearest_moment>, Chosen, E& engine, std::int64_t& at_ms) {
  if constexpr (requires { engine.nearest_moment(at_ms); }) {
    return engine.nearest_moment(at_ms);
  } else if constexpr (requires { engine.store().nearest_frame(at_ms); }) {
    const auto stamp = mapped([&] { return engine.store().nearest_frame(at_ms); });
    std::optional<FfiFrameStamp> out;
    if (stamp) {
      out = FfiFrameStamp{.id = stamp->id, .captured_at_ms = stamp->captured_at, .change_ratio = stamp->change_ratio};
    }
    return out;
  } else {
    return NotWired{};
  }
}

}  // namespace tovi::ffi::entry
