#pragma once
// WrappingLayout in QML (module Tovi.Look): places its visible children like words in a
// paragraph by the shared wrapping rule (tovi/ui/common/wrapping_layout.h), `spacing` apart in a
// row and `rowSpacing` between rows, for its own width. Children keep the sizes they have; the
// container's implicit size is what the rows need (its implicit width, with no width set, is
// one row).
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace tovi::ui::look {

class WrappingItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(WrappingLayout)
  Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
  Q_PROPERTY(double rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY rowSpacingChanged)

 public:
  explicit WrappingItem(QQuickItem* parent = nullptr);
  double spacing() const { return spacing_; }
  void setSpacing(double spacing);
  double rowSpacing() const { return rowSpacing_; }
  void setRowSpacing(double spacing);

 Q_SIGNALS:
  void spacingChanged();
  void rowSpacingChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void updatePolish() override;

 private:
  void watch(QQuickItem* child);

  double spacing_ = 4;
  double rowSpacing_ = 4;
};

}  // namespace tovi::ui::look
