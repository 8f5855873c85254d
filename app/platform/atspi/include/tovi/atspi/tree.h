#pragma once
// The element tree of one window as the accessibility text reader walks it.
#include <QRectF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace tovi::atspi {

// What a reader does with an element, decided from its accessibility role.
enum class NodeKind {
  other,     // no text of its own (containers, images, ...)
  value,     // labels, single-line entries, combo boxes: their text is their content
  textArea,  // multi-line text, and a web page's paragraphs and sections: read by visible range
  caption,   // buttons, links, headings, check and radio buttons: their text is their name
  secure,    // password fields: never read, nor anything below them
};

using NodeRef = std::uint32_t;

// What one read of one element gave.
struct Node {
  NodeKind kind = NodeKind::other;
  std::optional<QRectF> frame;  // screen coordinates; absent when the element has no extents
  bool hidden = false;
  bool focused = false;
  std::vector<NodeRef> children;
  std::optional<QString> valueText;
  std::optional<QString> titleText;
  // The budget ran out before every child was fetched.
  bool childrenCut = false;
  // Its children are made on demand (long lists, tables, grids): none are fetched.
  bool managesDescendants = false;
};

// How many children of an element one read may fetch, and until when: each child costs a call
// into the application, and a list of thousands of rows must not hold the thread.
struct ChildBudget {
  std::size_t count = std::numeric_limits<std::size_t>::max();
  std::function<bool()> expired = [] { return false; };
};

// The visible text of a text area, or nothing when it could not be read.
struct VisibleRange {
  QString text;
};

// A window's element tree. Not thread-safe: an AT-SPI tree is used on the accessibility thread.
class Tree {
 public:
  virtual ~Tree() = default;
  virtual NodeRef root() const = 0;
  // Nothing when the element could not be read (a failed or timed-out call, no role). Children
  // are fetched only within `budget`.
  virtual std::optional<Node> read(NodeRef node, const ChildBudget& budget) = 0;
  // The text of a text area that lies within `visible` (screen coordinates), when readable.
  virtual std::optional<VisibleRange> visibleText(NodeRef node, const QRectF& visible) = 0;
};

}  // namespace tovi::atspi
