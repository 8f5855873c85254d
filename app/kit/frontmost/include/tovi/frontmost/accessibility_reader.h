#pragma once
// Small reads of the accessibility tree (AT-SPI): the focused window and element of an
// application, an element's title and a browser's page address. Like every AT-SPI call, run them
// on the thread that owns the accessibility connection.
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The accessibility library's own name for its object.
typedef struct _AtspiAccessible AtspiAccessible;  // NOLINT(bugprone-reserved-identifier)

namespace tovi::frontmost {

// The page-address search over any tree: breadth first from the start element, examining at
// most `maxElements`, expanding elements down to `maxDepth` - 1 (deeper ones are examined, not
// expanded), giving up at `limit`. Stops at the first web area with an address that parses.
template <class Node>
struct AddressSearch {
  std::function<bool(const Node&)> isWebArea;
  std::function<std::optional<QString>(const Node&)> address;  // a web area's address text
  std::function<std::vector<Node>(const Node&)> children;
  std::chrono::steady_clock::duration limit = std::chrono::milliseconds(150);
  int maxElements = 400;
  int maxDepth = 12;

  std::optional<QUrl> run(const Node& start) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::pair<Node, int>> queue{{start, 0}};
    for (std::size_t index = 0; index < queue.size() && int(index) < maxElements; ++index) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      const auto [node, depth] = queue[index];
      if (isWebArea(node)) {
        if (auto text = address(node)) {
          const QUrl url(*text, QUrl::StrictMode);
          if (url.isValid() && !url.isRelative()) return url;
        }
      }
      if (depth < maxDepth)
        for (auto& child : children(node)) queue.emplace_back(std::move(child), depth + 1);
    }
    return std::nullopt;
  }
};

struct AccessibilityReader {
  // The application's window that is active; none when the call fails. The result is a new
  // reference (g_object_unref it).
  static AtspiAccessible* focusedWindow(AtspiAccessible* application);
  // The focused element below `root`; a new reference, or none.
  static AtspiAccessible* focusedElement(AtspiAccessible* root);
  // The element's name; nothing when the call fails or the name is empty.
  static std::optional<QString> title(AtspiAccessible* element);
  // The address of the first web document below `start` (its "DocURL" or "URI" attribute).
  static std::optional<QUrl> browserURL(AtspiAccessible* start);
};

}  // namespace tovi::frontmost
