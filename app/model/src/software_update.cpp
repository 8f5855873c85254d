/*
 * Reads the offer out of whichever case the phase holds; a case without an offer member yields no
 * offer.
 */
#include "tovi/model/software_update.h"

namespace tovi::model {

std::optional<SoftwareUpdateOffer> SoftwareUpdatePhase::offer() const {
  return std::visit(
      [](const auto& c) -> std::optional<SoftwareUpdateOffer> {
        if constexpr (requires { c.offer; }) {
          return c.offer;
        } else {
          return std::nullopt;
        }
      },
      case_);
}

}  // namespace tovi::model
