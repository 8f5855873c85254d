#pragma once
// The search capsule growing into the search panel over the timeline: every size, position,
// colour mix and opacity is a pure function of one number, the presentation's progress (0 the
// capsule, 1 the panel). Rectangles are in the timeline surface's points, y downwards.
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <optional>

namespace tovi::ui {

struct TimelineSearchMorph {
  QRectF capsule;      // the timeline's search capsule
  QRectF capsuleMark;  // the product mark inside it
  QRectF panel;        // where the panel ends up
  double bandHeight = 0;

  TimelineSearchMorph() = default;
  TimelineSearchMorph(QSizeF surface, std::optional<QSizeF> panelSize);

  // Smoothstep over the first half of the progress, 1 from 0.5 on.
  static double ease(double p);
  // How far the glass's look has gone from the capsule's (0) to the panel's (1).
  static double weight(double p, bool reduceMotion);
  static double cornerRadius(double p, bool reduceMotion);
  static double wordsOpacity(double p);
  // The hosted screen's entrance progress.
  static double reveal(double p, bool reduceMotion);

  QRectF glass(double p) const;
  // The glass under reduced motion stands at the panel.
  QRectF glass(double p, bool reduceMotion) const { return reduceMotion ? panel : glass(p); }
  QRectF mark(double p, const QRectF& target) const;
};

// Two colours mixed in Oklab, `fraction` of the second; opacity mixed linearly.
QColor mixOklab(const QColor& a, const QColor& b, double fraction);

}  // namespace tovi::ui
