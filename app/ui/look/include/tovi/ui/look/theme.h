#pragma once
// The Theme singleton that QML screens read: the palette, the measures and the timeline's own
// colours, by group (Theme.palette.toviButter, Theme.spacing.large, Theme.timeline.chipFill).
// Every value comes from the C++ constants; screens write no colour or size literals of their own.
#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

class QQmlEngine;

namespace tovi::ui::look {

// The timeline overlay's own colours (darker and denser than the rest of the application).
namespace TimelineStyle {
const QColor& surfaceTint();
const QColor& surfaceTintFallback();
const QColor& searchTint();
const QColor& searchTintFallback();
const QColor& innerHairline();
const QColor& searchDim();
const QColor& chipFill();
const QColor& chipSelectedFill();
const QColor& chipName();
const QColor& chipDetail();
const QColor& chipDetailSelected();
const QColor& pauseLabel();
const QColor& stripe();
const QColor& hourLabel();
const QColor& heatQuiet();
const QColor& monogramFill();
const QColor& monogramText();
const QColor& actionsFill();
const QColor& actionGlyph();
const QColor& scaleFill();
const QColor& scalePill();
const QColor& scaleText();
const QColor& placeholder();
const QColor& shortcut();
const QColor& playheadRing();
// The track's heat colours: its own quiet colour for level 0, the palette's ramp above.
const QColor& trackHeat(int level);
}  // namespace TimelineStyle

class Theme : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap palette READ palette CONSTANT)
  Q_PROPERTY(QVariantMap spacing READ spacing CONSTANT)
  Q_PROPERTY(QVariantMap radius READ radius CONSTANT)
  Q_PROPERTY(QVariantMap controls READ controls CONSTANT)
  Q_PROPERTY(QVariantMap glass READ glass CONSTANT)
  Q_PROPERTY(QVariantMap heat READ heat CONSTANT)
  Q_PROPERTY(QVariantMap timeline READ timeline CONSTANT)
  Q_PROPERTY(QVariantMap type READ type CONSTANT)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

 public:
  explicit Theme(QObject* parent = nullptr);

  QVariantMap palette() const { return palette_; }
  QVariantMap spacing() const { return spacing_; }
  QVariantMap radius() const { return radius_; }
  QVariantMap controls() const { return controls_; }
  QVariantMap glass() const { return glass_; }
  QVariantMap heat() const { return heat_; }
  QVariantMap timeline() const { return timeline_; }
  // Text styles: {size, weight, tracking} in pixels and QFont weights.
  QVariantMap type() const { return type_; }
  QString fontFamily() const;

  Q_INVOKABLE QColor heatColor(int level) const;
  Q_INVOKABLE QColor trackHeatColor(int level) const;

  // Registers the singleton as `Theme` in the module `Tovi.Look` 1.0 for every engine, with the
  // shared controls (DateTimePicker and its model).
  static void registerType();

 private:
  QVariantMap palette_, spacing_, radius_, controls_, glass_, heat_, timeline_, type_;
};

}  // namespace tovi::ui::look
