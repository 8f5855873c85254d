/*
 * Supplies the activity view with the shared typography map, QFonts in the interface family, and a
 * colour for each activity category.
 */
#include "type_styles.h"

#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/typography.h"

namespace tovi::ui::detail {

QVariantMap textStyles() { return look::Typography::shared(); }

QFont font(double size, int weight) {
  QFont f(look::Typography::family());
  // The pixel size is truncated, so 13.7 becomes 13.
  f.setPixelSize(static_cast<int>(size));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

const QColor& categoryColor(model::ActivityCategory category) {
  switch (category) {
    case model::ActivityCategory::building: return look::Palette::toviButter();
    case model::ActivityCategory::reading: return look::Palette::toviOrange();
    case model::ActivityCategory::talking: return look::Palette::toviCoral();
    case model::ActivityCategory::other: break;
  }
  // other, and any value not listed, falls back to the secondary colour.
  return look::Palette::toviSecondary();
}

}  // namespace tovi::ui::detail
