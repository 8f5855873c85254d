#pragma once
// What the overlay shows, how large each surface is, and which screen it opens on.
#include <QtCore/QDateTime>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>

#include <variant>

#include "tovi/model/moments.h"

class QScreen;

namespace tovi::shell {

struct TimelineSurface {
  QDateTime at;
};
struct MomentSurface {
  tovi::model::Moment moment;
  QStringList terms;
};
struct SearchSurface {};

// One entry of the overlay's stack: the timeline around a date, one stored frame with the words
// to mark, or search.
using OverlaySurface = std::variant<TimelineSurface, MomentSurface, SearchSurface>;

inline bool isTimeline(const OverlaySurface& s) {
  return std::holds_alternative<TimelineSurface>(s);
}
inline bool isMoment(const OverlaySurface& s) { return std::holds_alternative<MomentSurface>(s); }
inline bool isSearch(const OverlaySurface& s) { return std::holds_alternative<SearchSurface>(s); }

// The size of a surface inside `visible` (the screen's available area): timeline and moment take
// 0.8 x 0.9 of it; search 0.65 of each side, at most 1080 x 720.
QSizeF contentSize(const OverlaySurface& surface, const QRectF& visible);
// The surface's rectangle, centred on `visible`.
QRectF contentRect(const OverlaySurface& surface, const QRectF& visible);

// The first screen whose geometry holds the pointer; else the primary screen; none without screens.
QScreen* screenWithPointer();

}  // namespace tovi::shell
