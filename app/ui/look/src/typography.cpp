/*
 * Loads bundled fonts once and decides which family and weights text uses. family() uses the
 * interface family only if loading made it available. face() snaps any weight down to one of four,
 * and both font() and styleMap() use that result.
 */
#include "tovi/ui/look/typography.h"

#include <QtCore/QDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

#include <atomic>
#include <mutex>

namespace tovi::ui::look {
namespace {
std::atomic<bool> registered{false};
}

// call_once scans only once per process. Later calls, even with another directory, just return the
// stored result.
bool Typography::registerFonts(const QString& directory) {
  static std::once_flag once;
  std::call_once(once, [&] {
    const QDir dir(directory);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
      // Only files ending in .ttf, in any letter case, are loaded. Every other file is skipped.
      if (!name.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)) continue;
      QFontDatabase::addApplicationFont(dir.filePath(name));
    }
    // Records whether the family is now known to the font database, whether our files or the
    // system supplied it.
    registered = QFontDatabase::families().contains(QString::fromLatin1(interfaceFamily));
  });
  return registered;
}

QString Typography::family() {
  if (registered) return QString::fromLatin1(interfaceFamily);
  return QGuiApplication::font().family();
}

// Rounds down to the nearest face: 650 becomes DemiBold, 450 becomes Normal, and 900 becomes Bold.
int Typography::face(int weight) {
  if (weight >= QFont::Bold) return QFont::Bold;
  if (weight >= QFont::DemiBold) return QFont::DemiBold;
  if (weight >= QFont::Medium) return QFont::Medium;
  return QFont::Normal;
}

QFont Typography::font(const ToviTextStyle& style) {
  QFont f(family());
  // Pixel size is truncated, so a 12.5 size draws at 12 pixels.
  f.setPixelSize(static_cast<int>(style.size));
  f.setWeight(static_cast<QFont::Weight>(face(style.weight)));
  f.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
  return f;
}

QVariantMap Typography::styleMap(std::span<const ToviTextStyle> styles) {
  QVariantMap out;
  for (const ToviTextStyle& s : styles)
    out.insert(QString::fromLatin1(s.name), QVariantMap{{QStringLiteral("size"), s.size},
                                                        {QStringLiteral("weight"), face(s.weight)},
                                                        {QStringLiteral("tracking"), s.tracking}});
  return out;
}

}  // namespace tovi::ui::look
