#include "tovi/model/recorder_status.h"

#include "tovi/model/hash.h"

namespace tovi::model {

std::size_t qHash(const RecorderStatus& status, std::size_t seed) {
  return detail::hashFields(seed, status.kind(), status.pausedUntil());
}

}  // namespace tovi::model
