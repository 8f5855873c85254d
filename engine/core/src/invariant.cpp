#include "tovi/core/invariant.h"

namespace tovi::core {

void invariant_failed(const char* what, const char* file, int line) {
  throw InvariantError("invariant broken at " + std::string(file) + ":" + std::to_string(line) +
                       ": " + what);
}

}  // namespace tovi::core
