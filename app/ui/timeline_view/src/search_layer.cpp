/*
 * Builds the morph from the current fields on every call, and derives the mark and the tint from
 * it.
 */
#include "tovi/ui/timeline_view/search_layer.h"

#include <algorithm>

#include "tovi/ui/look/theme.h"

namespace tovi::ui {

TimelineSearchMorph SearchMorphModel::morph() const {
  std::optional<QSizeF> wanted;
  // A panel size with a side of zero or less lets the morph take the panel size from the surface.
  if (panelSize_.width() > 0 && panelSize_.height() > 0) wanted = panelSize_;
  return TimelineSearchMorph(QSizeF(surfaceWidth_, surfaceHeight_), wanted);
}

double SearchMorphModel::clamped() const { return std::clamp(progress_, 0.0, 1.0); }

QRectF SearchMorphModel::mark() const {
  const TimelineSearchMorph m = morph();
  const QRectF target = markTarget_.isEmpty() ? m.capsuleMark : markTarget_;
  // Under reduced motion the mark stays at its target rather than moving with progress.
  return reduceMotion_ ? target : m.mark(progress_, target);
}

QColor SearchMorphModel::tint() const {
  return mixOklab(look::TimelineStyle::searchTint(), look::TimelineStyle::surfaceTint(), weight());
}

}  // namespace tovi::ui
