#pragma once
// The symbols the timeline draws, by the names the design gives them, as glyphs of the Material
// Icons font (Debian's fonts-material-design-icons-iconfont); a plain text stands in for each
// when that font is not installed. The one table of them is in symbols.cpp.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace tovi::ui {

class Symbols : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString family READ family CONSTANT)

 public:
  static constexpr const char* iconFamily = "Material Icons";

  explicit Symbols(QObject* parent = nullptr) : QObject(parent) {}

  // The icon font when installed, else empty (the default family draws the stand-ins).
  QString family() const;
  // The glyph for `name` in `family()`, or its stand-in; empty for a name not in the table.
  Q_INVOKABLE QString glyph(const QString& name) const;
  static QString glyph(const QString& name, bool iconFontInstalled);
};

}  // namespace tovi::ui
