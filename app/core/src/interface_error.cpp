/*
 * Gives each InterfaceError kind its fixed description. enginePanic is the exception: it carries
 * the engine's message instead, so describe returns an empty string for it.
 */
#include <tovi/app/core/interface_error.h>

namespace tovi::app {
namespace {

const char* describe(InterfaceError::Kind kind) {
  switch (kind) {
    case InterfaceError::Kind::enginePanic: return "";
    case InterfaceError::Kind::bufferOverflow:
      return "Reading the requested value would read past the end of the buffer";
    case InterfaceError::Kind::incompleteData:
      return "The buffer still has data after lifting its containing value";
    case InterfaceError::Kind::unexpectedOptionalTag:
      return "Unexpected optional tag; should be 0 or 1";
    case InterfaceError::Kind::unexpectedEnumCase: return "Raw enum value doesn't match any cases";
    case InterfaceError::Kind::unexpectedCallStatusCode:
      return "The engine call returned an unexpected status code";
    case InterfaceError::Kind::unexpectedCallError: return "CALL_ERROR but no errorClass specified";
  }
  // Reached only for a value outside the enumeration's cases, such as one cast from an integer.
  return "";
}

}  // namespace

InterfaceError::InterfaceError(Kind kind) : InterfaceError(kind, describe(kind)) {}

// This goes through the private constructor, so the engine's message becomes both description()
// and what().
InterfaceError InterfaceError::enginePanic(std::string message) {
  return InterfaceError(Kind::enginePanic, std::move(message));
}

}  // namespace tovi::app
