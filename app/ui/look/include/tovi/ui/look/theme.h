#pragma once
// The Theme singleton that QML screens read: the palette, the measures and the timeline's own
// colours, by group (Theme.palette.toviButter, Theme.spacing.large, Theme.timeline.chipFill).
// Every value comes from the C++ constants; screens write no colour or size literals of their own.
#include <QtQml/qqml.h>
#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtQml/QJSValue>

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
  // Each group reaches QML as a script object made once for the engine, so a binding reads one
  // property of it rather than converting the whole group.
  Q_PROPERTY(QJSValue palette READ scriptPalette CONSTANT)
  Q_PROPERTY(QJSValue spacing READ scriptSpacing CONSTANT)
  Q_PROPERTY(QJSValue radius READ scriptRadius CONSTANT)
  Q_PROPERTY(QJSValue controls READ scriptControls CONSTANT)
  Q_PROPERTY(QJSValue glass READ scriptGlass CONSTANT)
  Q_PROPERTY(QJSValue heat READ scriptHeat CONSTANT)
  Q_PROPERTY(QJSValue timeline READ scriptTimeline CONSTANT)
  Q_PROPERTY(QJSValue type READ scriptType CONSTANT)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

 public:
  explicit Theme(QObject* parent = nullptr);
  // The singleton of an engine, its groups made into script objects of that engine.
  static Theme* forEngine(QJSEngine* js);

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

 private:
  QJSValue scriptPalette() const { return script_[0]; }
  QJSValue scriptSpacing() const { return script_[1]; }
  QJSValue scriptRadius() const { return script_[2]; }
  QJSValue scriptControls() const { return script_[3]; }
  QJSValue scriptGlass() const { return script_[4]; }
  QJSValue scriptHeat() const { return script_[5]; }
  QJSValue scriptTimeline() const { return script_[6]; }
  QJSValue scriptType() const { return script_[7]; }

  QVariantMap palette_, spacing_, radius_, controls_, glass_, heat_, timeline_, type_;
  QJSValue script_[8];
};

// `Theme` in QML: one per engine, made by Theme::forEngine.
struct ThemeSingleton {
  Q_GADGET
  QML_FOREIGN(tovi::ui::look::Theme)
  QML_NAMED_ELEMENT(Theme)
  QML_SINGLETON

 public:
  static Theme* create(QQmlEngine*, QJSEngine* js) { return Theme::forEngine(js); }
};

}  // namespace tovi::ui::look
