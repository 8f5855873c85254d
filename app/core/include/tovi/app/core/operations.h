#pragma once
// The application's view of the operation list (tovi/interface/operations.def): the contract
// version, the Operation ids and its own checksum of every engine function, which the contract
// check compares with the engine library's.
#include <tovi/app/core/records.h>
#include <tovi/interface/operation_support.h>

namespace tovi::app {

#include <tovi/interface/declare_operations.inc>

}  // namespace tovi::app
