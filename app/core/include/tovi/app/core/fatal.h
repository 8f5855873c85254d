#pragma once
#include <string_view>

namespace tovi::app {

// Stops the process with a message on standard error: for broken contracts of the engine
// interface that no caller can recover from.
[[noreturn]] void fatalError(std::string_view message);

}  // namespace tovi::app
