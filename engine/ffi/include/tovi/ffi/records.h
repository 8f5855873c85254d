#pragma once
// The records, enumerations and ToviError that cross the engine boundary, engine spelling:
// fields in snake case (`FfiFrameStamp::captured_at_ms`), cases in upper camel case
// (`FfiKeepReason::FirstFrame`, `ToviError::Kind::NotFound`). Generated from
// tovi/interface/records.def, which also gives the wire order of every field.
#include <tovi/interface/record_support.h>

namespace tovi::ffi {

#define TOVI_NAME(engine, iface) engine
#include <tovi/interface/declare_records.inc>
#undef TOVI_NAME

}  // namespace tovi::ffi
