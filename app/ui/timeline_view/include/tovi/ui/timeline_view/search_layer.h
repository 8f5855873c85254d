/*
 * QML writes six inputs (surface width and height, panel size, progress, reduced motion, mark
 * target), and every output is computed afresh on each read from those fields, most of them
 * through a TimelineSearchMorph that morph() builds anew, so no derived geometry is ever cached.
 * All properties share the one changed signal, so a change to any input makes QML reread every
 * output.
 */
#pragma once
// The search layer's bridge to QML: the morph's rectangles, glass look and opacities for the
// surface size, the presentation's animated progress and the reduced-motion setting.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtGui/QColor>

#include "tovi/ui/timeline/search_morph.h"

namespace tovi::ui {

class SearchMorphModel : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SearchMorph)
  Q_PROPERTY(double surfaceWidth MEMBER surfaceWidth_ WRITE setSurfaceWidth NOTIFY changed)
  Q_PROPERTY(double surfaceHeight MEMBER surfaceHeight_ WRITE setSurfaceHeight NOTIFY changed)
  // The wanted panel size; 0 lets the morph take it from the surface.
  Q_PROPERTY(QSizeF panelSize MEMBER panelSize_ WRITE setPanelSize NOTIFY changed)
  Q_PROPERTY(double progress MEMBER progress_ WRITE setProgress NOTIFY changed)
  Q_PROPERTY(bool reduceMotion MEMBER reduceMotion_ WRITE setReduceMotion NOTIFY changed)
  // Where the hosted screen's mark lies, in surface points; empty for none.
  Q_PROPERTY(QRectF markTarget MEMBER markTarget_ WRITE setMarkTarget NOTIFY changed)
  Q_PROPERTY(QRectF capsule READ capsule NOTIFY changed)
  Q_PROPERTY(QRectF panel READ panel NOTIFY changed)
  Q_PROPERTY(QRectF glass READ glass NOTIFY changed)
  Q_PROPERTY(QRectF mark READ mark NOTIFY changed)
  Q_PROPERTY(double corner READ corner NOTIFY changed)
  Q_PROPERTY(QColor tint READ tint NOTIFY changed)
  Q_PROPERTY(double shadowRadius READ shadowRadius NOTIFY changed)
  Q_PROPERTY(double shadowY READ shadowY NOTIFY changed)
  Q_PROPERTY(double shadowOpacity READ shadowOpacity NOTIFY changed)
  Q_PROPERTY(double glassOpacity READ glassOpacity NOTIFY changed)
  Q_PROPERTY(double dim READ dim NOTIFY changed)
  Q_PROPERTY(double words READ words NOTIFY changed)
  Q_PROPERTY(double reveal READ reveal NOTIFY changed)

 public:
  using QObject::QObject;

  void setSurfaceWidth(double v) { set(surfaceWidth_, v); }
  void setSurfaceHeight(double v) { set(surfaceHeight_, v); }
  void setPanelSize(QSizeF v) { set(panelSize_, v); }
  void setProgress(double v) { set(progress_, v); }
  void setReduceMotion(bool v) { set(reduceMotion_, v); }
  void setMarkTarget(QRectF v) { set(markTarget_, v); }

  QRectF capsule() const { return morph().capsule; }
  QRectF panel() const { return morph().panel; }
  QRectF glass() const { return morph().glass(progress_, reduceMotion_); }
  QRectF mark() const;
  double corner() const { return TimelineSearchMorph::cornerRadius(progress_, reduceMotion_); }
  double weight() const { return TimelineSearchMorph::weight(progress_, reduceMotion_); }
  QColor tint() const;
  // The shadow grows in step with weight: at weight 0 the radius is 24, the y offset 8 and the
  // opacity 0.22, and at weight 1 they are 40, 16 and 0.30.
  double shadowRadius() const { return 24 + 16 * weight(); }
  double shadowY() const { return 8 + 8 * weight(); }
  double shadowOpacity() const { return 0.22 + 0.08 * weight(); }
  // Under reduced motion the glass fades in with the clamped progress; otherwise it is fully
  // opaque at every progress.
  double glassOpacity() const { return reduceMotion_ ? clamped() : 1; }
  // Clamped, so a progress outside 0 to 1 still gives a valid opacity, e.g. 1.2 gives 1 and -0.1
  // gives 0.
  double dim() const { return clamped(); }
  double words() const { return TimelineSearchMorph::wordsOpacity(progress_); }
  double reveal() const { return TimelineSearchMorph::reveal(progress_, reduceMotion_); }

 Q_SIGNALS:
  void changed();

 private:
  // Every setter goes through here. Writing a value equal to the current one emits nothing, so
  // re-pushing an unchanged binding does not make QML reread all outputs.
  template <typename T>
  void set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Q_EMIT changed();
  }
  TimelineSearchMorph morph() const;
  double clamped() const;

  // Zero until QML sets them, so a morph built before then works on a 0 by 0 surface.
  double surfaceWidth_ = 0, surfaceHeight_ = 0;
  // A default QSizeF is invalid (negative sides), which morph() treats the same as no wanted panel
  // size.
  QSizeF panelSize_;
  double progress_ = 0;
  bool reduceMotion_ = false;
  QRectF markTarget_;
};

}  // namespace tovi::ui
