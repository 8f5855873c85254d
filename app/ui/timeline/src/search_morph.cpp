/*
 * Computes the search field's morph from a capsule at the top of the surface into a larger panel,
 * each step a function of a progress p from 0 to 1. The constructor fixes the capsule, its mark,
 * the panel and the first-stage band height once from the surface size. glass and mark then
 * interpolate between these, and the static curves give easing, weight, corner radius, word fade
 * and content reveal. Colours are mixed in Oklab, so a blend moves evenly in lightness.
 */
#include "tovi/ui/timeline/search_morph.h"

#include <algorithm>
#include <cmath>

namespace tovi::ui {
namespace {

double lerp(double a, double b, double t) { return a + t * (b - a); }

// The sRGB transfer function: toLinear turns a gamma-encoded channel into linear light, and
// toGamma does the reverse.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toGamma(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

struct Lab {
  double l, a, b;
};

// Converts linear sRGB to Oklab through the cube roots of the LMS responses.
Lab oklab(const QColor& colour) {
  const double r = toLinear(colour.redF()), g = toLinear(colour.greenF()),
               b = toLinear(colour.blueF());
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Inverts oklab. Channels that fall outside the sRGB gamut are clamped to 0–1 after gamma, and
// alpha is clamped the same way.
QColor fromOklab(const Lab& lab, double alpha) {
  const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
  const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
  const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
  const auto channel = [](double c) {
    return static_cast<float>(std::clamp(toGamma(c), 0.0, 1.0));
  };
  return QColor::fromRgbF(channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
                          channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                          channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s),
                          static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

}  // namespace

// The capsule is 45% of the surface width, capped at 560, centred, 16 from the top and 46 high.
// The panel takes the requested size, or 81.25% by 72% of the surface, kept inside 16-point
// margins but never narrower than the capsule or lower than 46. For example, a 1000 x 800 surface
// with no panel size gives a 450-wide capsule and an 812.5 x 576 panel.
TimelineSearchMorph::TimelineSearchMorph(QSizeF surface, std::optional<QSizeF> panelSize) {
  const double W = surface.width(), H = surface.height();
  const double c = std::min(0.45 * W, 560.0);
  capsule = QRectF((W - c) / 2, 16, c, 46);
  capsuleMark = QRectF(capsule.left() + 18, capsule.center().y() - 10, 20, 20);
  const double wantedWidth = panelSize ? panelSize->width() : 0.8125 * W;
  const double P = std::max(c, std::min(W - 32, wantedWidth));
  const double wantedHeight = panelSize ? panelSize->height() : 0.72 * H;
  const double Q = std::max(46.0, std::min(H - capsule.top() - 16, wantedHeight));
  panel = QRectF((W - P) / 2, capsule.top(), P, Q);
  // The height the glass reaches in its first stage, before it grows on to the panel's full
  // height.
  bandHeight = std::min(Q, 74.0);
}

// Smoothstep over the first half of progress: it reaches 1 at p 0.5 and stays there.
double TimelineSearchMorph::ease(double p) {
  const double t = std::clamp(2 * p, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The average of a linear ramp from p 0.35 to 1 and the eased curve. With reduced motion it is
// fixed at 1.
double TimelineSearchMorph::weight(double p, bool reduceMotion) {
  if (reduceMotion) return 1;
  return (std::clamp((p - 0.35) / 0.65, 0.0, 1.0) + ease(p)) / 2;
}

double TimelineSearchMorph::cornerRadius(double p, bool reduceMotion) {
  return reduceMotion ? 30 : 23 + 7 * ease(p);
}

double TimelineSearchMorph::wordsOpacity(double p) {
  const double t = std::clamp(p / 0.2, 0.0, 1.0);
  return 1 - t * t * (3 - 2 * t);
}

// Content is revealed over the last 70% of progress, or linearly over the whole of it with reduced
// motion.
double TimelineSearchMorph::reveal(double p, bool reduceMotion) {
  return reduceMotion ? std::clamp(p, 0.0, 1.0) : std::clamp((p - 0.3) / 0.7, 0.0, 1.0);
}

// Grows in two stages. While ease runs, width goes from capsule to panel width and height from
// capsule height to bandHeight. From p 0.35 the height also climbs linearly by the rest of the
// panel's height, reaching it at p 1. The glass stays centred on the panel and aligned to its top.
QRectF TimelineSearchMorph::glass(double p) const {
  const double e = ease(p);
  const double d = std::max(0.0, (p - 0.35) / 0.65);
  const double width = capsule.width() + e * (panel.width() - capsule.width());
  const double height =
      capsule.height() + e * (bandHeight - capsule.height()) + d * (panel.height() - bandHeight);
  return {panel.center().x() - width / 2, panel.top(), width, height};
}

QRectF TimelineSearchMorph::mark(double p, const QRectF& target) const {
  const double e = ease(p);
  return {lerp(capsuleMark.x(), target.x(), e), lerp(capsuleMark.y(), target.y(), e),
          lerp(capsuleMark.width(), target.width(), e),
          lerp(capsuleMark.height(), target.height(), e)};
}

// A fraction of 0 gives a and 1 gives b. Alpha is interpolated linearly, outside Oklab.
QColor mixOklab(const QColor& a, const QColor& b, double fraction) {
  const Lab x = oklab(a), y = oklab(b);
  return fromOklab({lerp(x.l, y.l, fraction), lerp(x.a, y.a, fraction), lerp(x.b, y.b, fraction)},
                   lerp(a.alphaF(), b.alphaF(), fraction));
}

}  // namespace tovi::ui
