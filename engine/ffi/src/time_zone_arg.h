#pragma once
// The time-zone argument of the operations that need local days.
#include <string_view>

#include "tovi/core/time.h"

namespace tovi::ffi::input {

// The offset function of an IANA zone name; InvalidInput "unknown time zone \"{name}\"" for a
// name the zone database lacks.
core::time::OffsetFn time_zone(std::string_view name);

}  // namespace tovi::ffi::input
