#pragma once
// A view model that turns a failed call into an empty state still logs what failed and why:
//
//   } catch (...) {
//     logFailure(kLog, "Searching", std::current_exception());
//   }
//
// writes "Tovi[Search] error: Searching failed: <reason>".
#include <exception>
#include <string>
#include <string_view>

#include "tovi/log/log.h"

namespace tovi::ui {

// The reason a failure gives: its what() text, or "unknown failure" when it is no std::exception
// (or there is none).
std::string failureReason(const std::exception_ptr& failure);

// Logs "<what> failed: <reason>" at error level under the category.
void logFailure(const log::Category& category, std::string_view what,
                const std::exception_ptr& failure);

}  // namespace tovi::ui
