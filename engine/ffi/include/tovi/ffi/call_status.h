#pragma once
// The failure guard around every exported entry point.
#include <exception>
#include <string_view>
#include <type_traits>

#include <tovi/ffi/records.h>
#include <tovi/interface/tovi_ffi.h>

namespace tovi::ffi {

// CALL_ERROR with the encoded error in error_buf.
void report_error(ToviFfiCallStatus* status, const ToviError& error) noexcept;
// CALL_UNEXPECTED_ERROR with the text as UTF-8 in error_buf; should even that text fail to be
// built, error_buf stays as the caller zeroed it.
void report_fault(ToviFfiCallStatus* status, std::string_view text) noexcept;

// Runs an entry point's body and turns whatever it throws into the call status: a ToviError
// into CALL_ERROR, any other exception into CALL_UNEXPECTED_ERROR with its text ("Unknown
// panic!" when it carries none). On failure the result is zero or the all-zero buffer; on
// success the status is left as the caller set it.
template <class Body>
auto run_guarded(ToviFfiCallStatus* status, Body&& body) noexcept -> std::invoke_result_t<Body&> {
  using Result = std::invoke_result_t<Body&>;
  try {
    return body();
  } catch (const ToviError& error) {
    report_error(status, error);
  } catch (const std::exception& fault) {
    report_fault(status, fault.what());
  } catch (...) {
    report_fault(status, "Unknown panic!");
  }
  if constexpr (!std::is_void_v<Result>) return Result{};
}

}  // namespace tovi::ffi
