#pragma once
#include <exception>
#include <string>
#include <utility>

namespace tovi::app {

// A failure of the engine interface itself rather than of an operation; what() is its
// description.
class InterfaceError : public std::exception {
 public:
  enum class Kind {
    enginePanic,               // status CALL_UNEXPECTED_ERROR; carries the engine's message
    bufferOverflow,            // a read needs more bytes than remain
    incompleteData,            // bytes remain after a whole value
    unexpectedOptionalTag,     // an optional's tag is not 0 or 1
    unexpectedEnumCase,        // an enumeration's or error's tag is outside its cases
    unexpectedCallStatusCode,  // a status code the interface does not know
    unexpectedCallError,       // CALL_ERROR from an operation that declares no error
  };

  // Every kind but enginePanic, which needs its message.
  explicit InterfaceError(Kind kind);
  static InterfaceError enginePanic(std::string message);

  Kind kind() const noexcept { return kind_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const InterfaceError& a, const InterfaceError& b) noexcept {
    return a.kind_ == b.kind_ && a.description_ == b.description_;
  }

 private:
  InterfaceError(Kind kind, std::string description)
      : kind_(kind), description_(std::move(description)) {}

  Kind kind_;
  std::string description_;
};

}  // namespace tovi::app
