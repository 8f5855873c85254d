#include "tovi/ui/timeline_view/symbols.h"

#include <QtGui/QFontDatabase>

namespace tovi::ui {
namespace {

struct Symbol {
  const char* name;  // the design's name
  char16_t icon;     // its Material Icons code point
  const char16_t* standIn;
};

constexpr Symbol table[] = {
    {"square.on.square", 0xe14d, u"\u2750"},      // content_copy: "Copy image"
    {"text.viewfinder", 0xe5fa, u"Aa"},           // document_scanner: "Select text"
    {"arrow.up.forward.app", 0xe89e, u"\u2197"},  // open_in_new: "Open in app"
};

bool iconFontInstalled() {
  static const bool installed =
      QFontDatabase::families().contains(QString::fromLatin1(Symbols::iconFamily));
  return installed;
}

}  // namespace

QString Symbols::family() const {
  return iconFontInstalled() ? QString::fromLatin1(iconFamily) : QString();
}

QString Symbols::glyph(const QString& name) const { return glyph(name, iconFontInstalled()); }

QString Symbols::glyph(const QString& name, bool installed) {
  for (const Symbol& s : table)
    if (name == QLatin1String(s.name))
      return installed ? QString(QChar(s.icon)) : QString::fromUtf16(s.standIn);
  return {};
}

}  // namespace tovi::ui
