#pragma once
// Where the engine writes the few things worth noting that are not failures of the call that
// met them (stderr unless replaced, as tests do to look at them).
#include <string_view>

namespace tovi::ffi::log {

using Sink = void (*)(std::string_view line);

// Sends later lines to `sink` (nullptr: back to stderr); returns the sink that was in place.
Sink set_sink(Sink sink) noexcept;

// Writes one line.
void line(std::string_view text) noexcept;

}  // namespace tovi::ffi::log
