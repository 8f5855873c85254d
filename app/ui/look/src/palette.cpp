/*
 * Defines the app's named colours as functions that return references to function-local statics,
 * each built on its first call. Base colours are opaque RGB. Derived colours copy another colour
 * and set its alpha. heat() maps a clamped level onto a six-step ramp of these colours.
 */
#include "tovi/ui/look/palette.h"

namespace tovi::ui::look {
namespace {

QColor base(int r, int g, int b) { return QColor::fromRgb(r, g, b); }
// Replaces alpha rather than scaling it, so derived(toviText(), 0.09) is toviText's RGB at 9%
// opacity whatever alpha the source had.
QColor derived(const QColor& of, double opacity) {
  QColor c = of;
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

}  // namespace

// Each expansion defines name() with a static local, built once on first call, so callers can keep
// the returned reference for the rest of the run.
#define TOVI_COLOUR(name, expr)     \
  const QColor& name() {            \
    static const QColor c = (expr); \
    return c;                       \
  }

namespace Palette {
TOVI_COLOUR(toviGround, base(14, 14, 15))
TOVI_COLOUR(toviText, base(244, 242, 238))
TOVI_COLOUR(toviSecondary, base(155, 152, 143))
TOVI_COLOUR(toviButter, base(248, 214, 119))
TOVI_COLOUR(toviOrange, base(246, 165, 99))
TOVI_COLOUR(toviCoral, base(239, 122, 104))
TOVI_COLOUR(toviInk, base(26, 26, 26))
TOVI_COLOUR(toviTrack, base(58, 48, 44))
TOVI_COLOUR(toviHeatOne, base(90, 51, 48))
TOVI_COLOUR(toviHeatTwo, base(184, 87, 74))
TOVI_COLOUR(toviSurface, derived(toviText(), 0.045))
TOVI_COLOUR(toviHairline, derived(toviText(), 0.09))
TOVI_COLOUR(toviRowHighlight, derived(toviText(), 0.10))
TOVI_COLOUR(toviRowPressed, derived(toviText(), 0.16))
TOVI_COLOUR(toviReadingText, derived(toviText(), 0.80))
TOVI_COLOUR(toviCardSelected, derived(toviText(), 0.08))
TOVI_COLOUR(toviCardHover, derived(toviText(), 0.04))
TOVI_COLOUR(toviSelection, derived(toviButter(), 0.18))
TOVI_COLOUR(toviStorageText, derived(toviButter(), 0.55))
TOVI_COLOUR(toviStoragePreviews, derived(toviButter(), 0.30))
TOVI_COLOUR(toviMatchMark, derived(toviButter(), 0.40))
TOVI_COLOUR(toviMatchWash, derived(toviButter(), 0.16))
TOVI_COLOUR(toviIconPlaceholder, derived(toviSecondary(), 0.22))
TOVI_COLOUR(toviDisabledFill, derived(QColor(Qt::white), 0.08))
TOVI_COLOUR(toviScrim, derived(QColor(Qt::black), 0.48))
TOVI_COLOUR(toviControlScrim, derived(QColor(Qt::black), 0.28))

const QColor& heat(int level) {
  // Clamps into 0..5 before the switch: -2 gives toviTrack, and 5 and 7 both give toviButter.
  switch (level <= 0 ? 0 : level >= 5 ? 5 : level) {
    case 0: return toviTrack();
    case 1: return toviHeatOne();
    case 2: return toviHeatTwo();
    case 3: return toviCoral();
    case 4: return toviOrange();
    default: return toviButter();
  }
}
}  // namespace Palette

namespace GlassSurface {
TOVI_COLOUR(tint, derived(QColor(Qt::black), 0.34))
TOVI_COLOUR(shadow, derived(QColor(Qt::black), 0.30))
}  // namespace GlassSurface

#undef TOVI_COLOUR

}  // namespace tovi::ui::look
