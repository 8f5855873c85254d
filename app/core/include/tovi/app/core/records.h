#pragma once
// The records, enumerations and ToviError that cross the engine boundary, application
// spelling: fields and cases in lower camel case (`FfiFrameStamp::capturedAtMs`,
// `FfiKeepReason::firstFrame`). Generated from tovi/interface/records.def, which also gives the
// wire order of every field.
#include <tovi/interface/record_support.h>

namespace tovi::app {

#define TOVI_NAME(engine, iface) iface
#include <tovi/interface/declare_records.inc>
#undef TOVI_NAME

}  // namespace tovi::app
