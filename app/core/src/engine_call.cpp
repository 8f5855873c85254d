/*
 * Implements the status handling and buffer traffic behind makeEngineCall. checkCallStatus maps
 * each status code to a return, a thrown error or a process stop, and it releases the error buffer
 * on the paths that receive one. engineBuffer and releaseBuffer are engine calls themselves, made
 * through the same mechanism with no declared error.
 */
#include <tovi/app/core/engine_call.h>

#include <limits>

namespace tovi::app {
namespace {

constexpr const char* kDefaultPanic = "The engine failed unexpectedly and gave no reason";

}  // namespace

void checkCallStatus(const ToviFfiCallStatus& status, bool declaresError) {
  switch (status.code) {
    case CALL_SUCCESS: return;
    case CALL_ERROR:
      // liftResult hands error_buf back to the engine, also when decoding throws.
      if (declaresError) throw liftResult<ToviError>(status.error_buf);
      // The buffer is released before throwing, because nothing after the throw would release it.
      releaseBuffer(status.error_buf);
      throw InterfaceError(InterfaceError::Kind::unexpectedCallError);
    case CALL_UNEXPECTED_ERROR: {
      std::string message =
          status.error_buf.len > 0 ? liftString(bufferBytes(status.error_buf)) : kDefaultPanic;
      releaseBuffer(status.error_buf);
      throw InterfaceError::enginePanic(std::move(message));
    }
    case CALL_CANCELLED: fatalError("Cancellation not supported yet");
    default: throw InterfaceError(InterfaceError::Kind::unexpectedCallStatusCode);
  }
}

ToviFfiBuffer engineBuffer(const std::vector<std::uint8_t>& bytes) {
  // The length crosses as int32_t. Example: 2,147,483,648 bytes would not fit, so the process
  // stops.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    fatalError("an argument of " + std::to_string(bytes.size()) +
               " bytes is too long for the engine interface");
  }
  // The view only borrows the vector's bytes; the engine copies them into its own buffer during
  // the call.
  const ToviFfiBytes view{static_cast<std::int32_t>(bytes.size()), bytes.data()};
  return stopOnError([&] {
    return makeEngineCall<false>(
        [&](ToviFfiCallStatus* status) { return engineEntries().bufferFromBytes(view, status); });
  });
}

void releaseBuffer(const ToviFfiBuffer& buffer) noexcept {
  stopOnError([&] {
    makeEngineCall<false>(
        [&](ToviFfiCallStatus* status) { engineEntries().bufferFree(buffer, status); });
  });
}

}  // namespace tovi::app
