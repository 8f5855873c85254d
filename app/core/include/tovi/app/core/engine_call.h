#pragma once
// One call into the engine library, application side: arguments into their C forms, the call
// with a fresh zeroed status, the status into a return or a thrown error, the result out of its
// buffer. Every engine function is called through makeEngineCall.
//
// Status handling: CALL_SUCCESS returns; CALL_ERROR throws the decoded ToviError when the
// function declares one, else InterfaceError unexpectedCallError; CALL_UNEXPECTED_ERROR throws
// InterfaceError enginePanic with the engine's message; CALL_CANCELLED stops the process; any
// other code throws unexpectedCallStatusCode. Whoever calls a function that declares no error
// stops the process on anything thrown (stopOnError).
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <tovi/app/core/codec.h>
#include <tovi/app/core/contract.h>
#include <tovi/app/core/engine_entries.h>
#include <tovi/app/core/fatal.h>
#include <tovi/interface/c_forms.h>
#include <tovi/interface/tovi_ffi.h>

namespace tovi::app {

// Throws what the status stands for; returns on CALL_SUCCESS. Releases every error buffer.
void checkCallStatus(const ToviFfiCallStatus& status, bool declaresError);

template <bool DeclaresError, class Call>
auto makeEngineCall(Call&& call) {
  ensureToviFfiInitialized();
  ToviFfiCallStatus status{};
  if constexpr (std::is_void_v<decltype(call(&status))>) {
    call(&status);
    checkCallStatus(status, DeclaresError);
  } else {
    auto result = call(&status);
    checkCallStatus(status, DeclaresError);
    return result;
  }
}

// Runs `f`; anything it throws stops the process with the error's description.
template <class F>
auto stopOnError(F&& f) noexcept -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& error) {
    fatalError(error.what());
  } catch (...) {
    fatalError("unknown failure in the engine interface");
  }
}

// Copies bytes into a new engine-owned buffer; any failure stops the process.
ToviFfiBuffer engineBuffer(const std::vector<std::uint8_t>& bytes);

// Hands a buffer back to the engine; any failure stops the process.
void releaseBuffer(const ToviFfiBuffer& buffer) noexcept;

// A parameter in its C form: numbers as they are, the rest in a new engine-owned buffer.
template <class T>
interface::c_form_t<T> lowerArgument(interface::param_t<T> value) {
  if constexpr (std::is_same_v<T, bool>) {
    return static_cast<std::int8_t>(value ? 1 : 0);
  } else if constexpr (std::is_integral_v<T>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return engineBuffer(lowerString(value));
  } else {
    return engineBuffer(lower(value));
  }
}

// A result out of its C form. A buffer is decoded in place and handed back to the engine, also
// when it does not decode.
template <class T>
T liftResult(const interface::c_form_t<T>& value) {
  if constexpr (std::is_integral_v<T>) {
    return value;
  } else {
    struct Release {
      const ToviFfiBuffer& buffer;
      ~Release() { releaseBuffer(buffer); }
    } release{value};
    if constexpr (std::is_same_v<T, std::string>) {
      return liftString(bufferBytes(value));
    } else {
      return lift<T>(value);
    }
  }
}

}  // namespace tovi::app
