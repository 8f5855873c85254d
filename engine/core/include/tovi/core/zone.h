#pragma once
// Offset functions of IANA time zones, read from the system's zoneinfo.
#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/time.h"

namespace tovi::core::time {

// Whether `name` is spelled exactly as a zone or link of the system's IANA database
// (tzdata.zi). "localtime", file paths, "posix/..." and "right/..." are not names.
bool is_iana_zone_name(std::string_view name);

// The offset function of an IANA zone, or nullopt for a name that is not one (or whose data
// cannot be loaded). The function remembers the transition interval of its last answer, so
// one call per frame of a month costs a handful of look-ups; one function object is therefore
// not for use on several threads at once (copies are independent). Instants whose date lies
// outside years -32767..32767 get the offset 0.
std::optional<OffsetFn> zone_offsets(std::string_view name);

// "unknown time zone " followed by the name quoted and escaped (text::quoted_debug).
std::string unknown_zone_message(std::string_view name);

}  // namespace tovi::core::time
