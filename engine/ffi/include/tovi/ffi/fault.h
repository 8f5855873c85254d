#pragma once
#include <stdexcept>

namespace tovi::ffi {

// A failure of the interface itself rather than of an operation: an argument that does not
// decode, a broken buffer, a value too long to encode. Entry points report it as
// CALL_UNEXPECTED_ERROR with its text.
class InterfaceFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tovi::ffi
