#pragma once
#include <atspi/atspi.h>

#include <cstdint>
#include <optional>

namespace tovi::atspi {

// The process of the application `object` belongs to (cached by the application's bus name).
std::optional<std::int32_t> processOf(AtspiAccessible* object);

}  // namespace tovi::atspi
