#pragma once
// Items set side by side from left to right, a new row started whenever the next would not fit
// the width, like words in a paragraph. Rows align left, items in a row align at their tops;
// nothing is stretched. The first item of a row stays there even when wider than the width.
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <optional>
#include <vector>

namespace tovi::ui {

struct WrappingLayout {
  double spacing = 4;     // between neighbours in a row
  double rowSpacing = 4;  // between rows

  struct Item {
    int index = 0;  // position in the item list
    double x = 0;   // left edge, from the row's left
    QSizeF size;
    friend bool operator==(const Item&, const Item&) = default;
  };
  struct Row {
    std::vector<Item> items;
    double y = 0;       // top edge, from the container's top
    double width = 0;   // right edge of the last item
    double height = 0;  // the tallest item
    friend bool operator==(const Row&, const Row&) = default;
  };

  // Rows for a width; none without items. An unbounded width is one row.
  std::vector<Row> arrange(const std::vector<QSizeF>& sizes, std::optional<double> width) const;
  // The container's size: the proposed width when there is one, else the widest row; the height
  // of all rows.
  QSizeF sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<double> width) const;
  // Each item's top-left corner within `bounds`, by index.
  std::vector<QPointF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds) const;
};

}  // namespace tovi::ui
