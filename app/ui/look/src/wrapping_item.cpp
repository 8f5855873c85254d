/*
 * A Qt Quick container that flows its visible children into wrapped rows with WrappingLayout.
 * Changes that can move children call polish(): spacing, row spacing, a child's size or
 * visibility, a child added or removed, or the container's width. Placement itself happens in
 * updatePolish, so several changes before a frame share one layout pass.
 */
#include "tovi/ui/look/wrapping_item.h"

#include "tovi/ui/common/wrapping_layout.h"

namespace tovi::ui::look {

WrappingItem::WrappingItem(QQuickItem* parent) : QQuickItem(parent) {}

void WrappingItem::setSpacing(double spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  Q_EMIT spacingChanged();
  polish();
}

void WrappingItem::setRowSpacing(double spacing) {
  if (spacing == rowSpacing_) return;
  rowSpacing_ = spacing;
  Q_EMIT rowSpacingChanged();
  polish();
}

void WrappingItem::watch(QQuickItem* child) {
  connect(child, &QQuickItem::widthChanged, this, &QQuickItem::polish);
  connect(child, &QQuickItem::heightChanged, this, &QQuickItem::polish);
  connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void WrappingItem::itemChange(ItemChange change, const ItemChangeData& data) {
  if (change == ItemChildAddedChange) {
    watch(data.item);
    polish();
  } else if (change == ItemChildRemovedChange) {
    // Drops every connection from the removed child to this item, undoing watch().
    disconnect(data.item, nullptr, this, nullptr);
    polish();
  }
  QQuickItem::itemChange(change, data);
}

void WrappingItem::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  // Only width changes trigger a relayout. Height comes out of the layout, so reacting to it would
  // re-polish after every height change.
  if (now.width() != before.width()) polish();
}

void WrappingItem::updatePolish() {
  std::vector<QQuickItem*> shown;
  std::vector<QSizeF> sizes;
  for (QQuickItem* child : childItems()) {
    if (!child->isVisible()) continue;
    shown.push_back(child);
    sizes.emplace_back(child->width(), child->height());
  }
  const WrappingLayout layout{spacing_, rowSpacing_};
  // With no width of its own the container is one row wide.
  const std::optional<double> own = widthValid() ? std::optional<double>(width()) : std::nullopt;
  const QSizeF needed = layout.sizeThatFits(sizes, own);
  const std::vector<QPointF> at =
      layout.place(sizes, QRectF(0, 0, own.value_or(needed.width()), needed.height()));
  // at is read by index, so it must hold one point per entry in sizes, in child order.
  for (std::size_t i = 0; i < shown.size(); ++i) shown[i]->setPosition(at[i]);
  // The implicit width is always the single-row width, while the implicit height is the wrapped
  // height at the current width.
  setImplicitSize(layout.sizeThatFits(sizes, std::nullopt).width(), needed.height());
}

}  // namespace tovi::ui::look
