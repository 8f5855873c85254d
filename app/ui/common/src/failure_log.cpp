/*
 * Turns a captured exception into a reason text by rethrowing it to reach what(), then logs
 * "<what> failed: <reason>" at error level; a null pointer or a non-std::exception reads "unknown
 * failure".
 */
#include "tovi/ui/common/failure_log.h"

namespace tovi::ui {

std::string failureReason(const std::exception_ptr& failure) {
  if (!failure) return "unknown failure";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

void logFailure(const log::Category& category, std::string_view what,
                const std::exception_ptr& failure) {
  std::string line(what);
  line += " failed: ";
  line += failureReason(failure);
  category.error(line);
}

}  // namespace tovi::ui
