#include "tovi/ui/look/arrival.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovi::ui::look {
namespace {

// A spring with no overshoot: x(t) = 1 - (1 + w t) e^(-w t), w = 2 pi / response.
double spring(double seconds) {
  const double w = 2 * std::numbers::pi / Arrival::springResponse;
  return 1 - (1 + w * seconds) * std::exp(-w * seconds);
}

// The ease-out curve, a cubic Bezier through (0, 0), (0, 0), (0.58, 1), (1, 1): solve x(s) = x
// for s by bisection (x grows with s), then give y(s).
double easeOut(double x) {
  const auto bezier = [](double s, double p1, double p2) {
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    (bezier(mid, 0, 0.58) < x ? lo : hi) = mid;
  }
  return bezier((lo + hi) / 2, 0, 1);
}

// Where the spring counts as arrived: less than a thousandth left.
double springSettle() {
  static const double settle = [] {
    double t = 0;
    while (1 - spring(t) >= 1e-3) t += 0.001;
    return t;
  }();
  return settle;
}

}  // namespace

double Arrival::share(double progress, int order) {
  const int k = std::clamp(order, 0, lastOrder);
  return std::clamp((progress - 0.08 * k) / 0.6, 0.0, 1.0);
}

double Arrival::remaining(double progress, int order, bool reduced) {
  return reduced ? 0.0 : 1.0 - share(progress, order);
}

QPointF Arrival::offset(double progress, int order, Edge edge, bool reduced) {
  const double d = travel * remaining(progress, order, reduced);
  switch (edge) {
    case Above: return {0, -d};
    case Below: return {0, d};
    case Leading: return {-d, 0};
    case Trailing: return {d, 0};
    case Center:
    case InPlace: break;
  }
  return {0, 0};
}

double Arrival::scale(double progress, int order, Edge edge, bool reduced) {
  if (edge != Center) return 1;
  return 1 - (1 - minScale) * remaining(progress, order, reduced);
}

double Arrival::blur(double progress, int order, bool blurs, bool reduced) {
  return blurs ? maxBlur * remaining(progress, order, reduced) : 0.0;
}

double Arrival::slide(double share, bool reduced) {
  return reduced ? 0.0 : travel * (1 - std::clamp(share, 0.0, 1.0));
}

double Arrival::grow(double share, bool reduced) {
  return reduced ? 1.0 : 1 - (1 - minScale) * (1 - std::clamp(share, 0.0, 1.0));
}

double Arrival::progressAt(double seconds, bool reduced) {
  if (seconds <= 0) return 0;
  if (seconds >= duration(reduced)) return 1;
  return reduced ? easeOut(seconds / reducedSeconds) : spring(seconds);
}

double Arrival::duration(bool reduced) { return reduced ? reducedSeconds : springSettle(); }

}  // namespace tovi::ui::look
