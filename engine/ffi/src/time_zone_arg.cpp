/*
 * Resolves a zone name to its offset function, or throws InvalidInput naming the unknown zone.
 */
#include "time_zone_arg.h"

#include "tovi/core/zone.h"
#include "tovi/ffi/records.h"

namespace tovi::ffi::input {

core::time::OffsetFn time_zone(std::string_view name) {
  auto offsets = core::time::zone_offsets(name);
  if (!offsets) throw ToviError::invalid_input(core::time::unknown_zone_message(name));
  return std::move(*offsets);
}

}  // namespace tovi::ffi::input
