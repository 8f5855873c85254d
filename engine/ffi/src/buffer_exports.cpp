// The two exported buffer functions.
#include <tovi/ffi/buffer.h>
#include <tovi/ffi/call_status.h>
#include <tovi/interface/tovi_ffi.h>

extern "C" ToviFfiBuffer tovi_ffi_buffer_from_bytes(ToviFfiBytes bytes, ToviFfiCallStatus* status) {
  return tovi::ffi::run_guarded(status, [&] { return tovi::ffi::buffer_from_bytes(bytes); });
}

extern "C" void tovi_ffi_buffer_free(ToviFfiBuffer buffer, ToviFfiCallStatus* status) {
  tovi::ffi::run_guarded(status, [&] { tovi::ffi::release_buffer(buffer); });
}
