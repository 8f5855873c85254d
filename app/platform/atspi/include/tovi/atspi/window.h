#pragma once
// The focused window of an application on the accessibility bus, and the page address it shows.
#include "tovi/atspi/tree.h"

#include <QRectF>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tovi::atspi {

// Everything here must be called on the AtspiThread.

// The focused window of the application whose process is `pid` (its active window, else its
// first window showing) as a walkable tree; nothing when the application is not on the
// accessibility bus or shows no window.
std::unique_ptr<Tree> focusedWindowTree(std::int32_t pid);

// The address of the first web document below the focused window of `pid` (its "DocURL" or
// "URI" document attribute), searched breadth first within `budget`, 400 elements and 12 levels
// below the window; nothing when there is none that parses as an address.
std::optional<QUrl> browserUrl(std::int32_t pid,
                               std::chrono::milliseconds budget = std::chrono::milliseconds(150));

// Whether the element that has the keyboard focus in the focused window of `pid` is a password
// field, searched breadth first within 100 ms and 400 elements (lists that make their rows on
// demand are not entered); false when the application is not on the bus or nothing has focus.
bool focusIsInPasswordField(std::int32_t pid);

// The accessible name of the focused window of `pid`, when it has one.
std::optional<QString> focusedWindowName(std::int32_t pid);

}  // namespace tovi::atspi
