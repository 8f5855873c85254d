#pragma once
// Rectangle tests with the edge rules screen-text geometry is written for: a rectangle without
// area meets nothing, touching edges do not meet, and a point on the far edge lies outside.
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <algorithm>

namespace tovi::text::rects {

inline bool hasArea(const QRectF& r) { return r.width() > 0 && r.height() > 0; }

inline bool intersects(const QRectF& a, const QRectF& b) {
  if (!hasArea(a) || !hasArea(b)) return false;
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
}

inline bool containsPoint(const QRectF& r, const QPointF& p) {
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

inline bool containsRect(const QRectF& outer, const QRectF& inner) {
  return inner.left() >= outer.left() && inner.right() <= outer.right() &&
         inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}

inline QRectF unite(const QRectF& a, const QRectF& b) {
  const double l = std::min(a.left(), b.left());
  const double t = std::min(a.top(), b.top());
  const double r = std::max(a.right(), b.right());
  const double btm = std::max(a.bottom(), b.bottom());
  return QRectF(l, t, r - l, btm - t);
}

inline QRectF intersection(const QRectF& a, const QRectF& b) {
  const double l = std::max(a.left(), b.left());
  const double t = std::max(a.top(), b.top());
  const double r = std::min(a.right(), b.right());
  const double btm = std::min(a.bottom(), b.bottom());
  if (r < l || btm < t) return QRectF();
  return QRectF(l, t, r - l, btm - t);
}

// Grown by dx on the left and right and dy at the top and bottom (negative values shrink it).
inline QRectF enlarged(const QRectF& r, double dx, double dy) {
  return QRectF(r.x() - dx, r.y() - dy, r.width() + 2 * dx, r.height() + 2 * dy);
}

inline double area(const QRectF& r) { return r.width() * r.height(); }

}  // namespace tovi::text::rects
