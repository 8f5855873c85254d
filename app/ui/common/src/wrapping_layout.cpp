/*
 * Packs item sizes into rows in one greedy pass, which sizeThatFits and place both rerun.
 * sizeThatFits reads the rows' extents, and place offsets each item by the bounds' corner and
 * stores it at its index.
 */
#include "tovi/ui/common/wrapping_layout.h"

#include <algorithm>
#include <limits>

namespace tovi::ui {

std::vector<WrappingLayout::Row> WrappingLayout::arrange(const std::vector<QSizeF>& sizes,
                                                         std::optional<double> width) const {
  const double w = width.value_or(std::numeric_limits<double>::infinity());
  // Starting with one empty row lets the first item land without a check. That row stays empty
  // only when there are no sizes, and it is erased below.
  std::vector<Row> rows(1);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const QSizeF size = sizes[i];
    Row& row = rows.back();
    const double x = row.items.empty() ? 0 : row.width + spacing;
    // An item overflows only on a row that already holds one, so an oversized item sits alone.
    // With widths of 50, spacing 4 and a width of 110, the second item starts at 54 and ends at
    // 104; the third would end at 158, so it opens a row.
    if (!row.items.empty() && x + size.width() > w) {
      Row next;
      next.y = row.y + row.height + rowSpacing;
      next.items.push_back({static_cast<int>(i), 0, size});
      next.width = size.width();
      next.height = std::max(0.0, size.height());
      rows.push_back(std::move(next));
      continue;
    }
    row.items.push_back({static_cast<int>(i), x, size});
    row.width = x + size.width();
    row.height = std::max(row.height, size.height());
  }
  std::erase_if(rows, [](const Row& row) { return row.items.empty(); });
  return rows;
}

QSizeF WrappingLayout::sizeThatFits(const std::vector<QSizeF>& sizes,
                                    std::optional<double> width) const {
  const auto rows = arrange(sizes, width);
  double widest = 0;
  for (const Row& row : rows) widest = std::max(widest, row.width);
  const double height = rows.empty() ? 0 : rows.back().y + rows.back().height;
  return {width.value_or(widest), height};
}

std::vector<QPointF> WrappingLayout::place(const std::vector<QSizeF>& sizes,
                                           const QRectF& bounds) const {
  std::vector<QPointF> corners(sizes.size());
  for (const Row& row : arrange(sizes, bounds.width()))
    for (const Item& item : row.items)
      corners[static_cast<std::size_t>(item.index)] =
          QPointF(bounds.left() + item.x, bounds.top() + row.y);
  return corners;
}

}  // namespace tovi::ui
