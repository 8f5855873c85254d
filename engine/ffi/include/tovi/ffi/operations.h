#pragma once
// The engine's view of the operation list (tovi/interface/operations.def): its contract version,
// the Operation ids and its own checksum of every exported function.
#include <tovi/ffi/records.h>
#include <tovi/interface/operation_support.h>

namespace tovi::ffi {

#include <tovi/interface/declare_operations.inc>

}  // namespace tovi::ffi
