#include "type_styles.h"

#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/typography.h"

namespace tovi::ui::detail {
namespace {

QVariantMap style(double size, int weight, double tracking = 0) {
  return {{"size", size}, {"weight", weight}, {"tracking", tracking}};
}

}  // namespace

QVariantMap textStyles() {
  return {
      {"body", style(13, QFont::Normal)},          {"bodyMedium", style(13, QFont::Medium)},
      {"caption", style(12, QFont::Normal)},       {"captionMedium", style(12, QFont::Medium)},
      {"tiny", style(10, QFont::Normal)},          {"eyebrow", style(11, QFont::Medium, 0.22)},
      {"chipTitle", style(12, QFont::Medium)},     {"headline", style(15, QFont::DemiBold, -0.15)},
      {"stat", style(26, QFont::DemiBold, -0.52)}, {"display", style(56, QFont::DemiBold, -2.24)}};
}

QFont font(double size, int weight) {
  QFont f(look::Typography::family());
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
  return look::Palette::toviSecondary();
}

}  // namespace tovi::ui::detail
