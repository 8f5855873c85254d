#include <tovi/ffi/call_status.h>

#include <tovi/ffi/codec.h>

namespace tovi::ffi {

void report_fault(ToviFfiCallStatus* status, std::string_view text) noexcept {
  if (status == nullptr) return;
  status->code = CALL_UNEXPECTED_ERROR;
  try {
    status->error_buf = lower_string(text);
  } catch (...) {
  }
}

void report_error(ToviFfiCallStatus* status, const ToviError& error) noexcept {
  if (status == nullptr) return;
  try {
    status->error_buf = lower(error);
    status->code = CALL_ERROR;
  } catch (const std::exception& fault) {
    report_fault(status, fault.what());
  }
}

}  // namespace tovi::ffi
