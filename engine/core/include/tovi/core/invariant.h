#pragma once
// Conditions the code relies on, checked in every build. A broken invariant is a bug in the
// caller: it is reported at once as InvariantError (a std::logic_error) instead of being left to
// corrupt an answer or a stored file.
#include <stdexcept>
#include <string>

namespace tovi::core {

class InvariantError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws InvariantError "invariant broken at FILE:LINE: WHAT".
[[noreturn]] void invariant_failed(const char* what, const char* file, int line);

}  // namespace tovi::core

// TOVI_INVARIANT(condition, "what must hold")
#define TOVI_INVARIANT(condition, what)                                         \
  do {                                                                          \
    if (!(condition)) ::tovi::core::invariant_failed(what, __FILE__, __LINE__); \
  } while (false)
