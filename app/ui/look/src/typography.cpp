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

bool Typography::registerFonts(const QString& directory) {
  static std::once_flag once;
  std::call_once(once, [&] {
    const QDir dir(directory);
    for (const QString& name :
         dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
      QFontDatabase::addApplicationFont(dir.filePath(name));
    registered = QFontDatabase::families().contains(QString::fromLatin1(interfaceFamily));
  });
  return registered;
}

QString Typography::family() {
  if (registered) return QString::fromLatin1(interfaceFamily);
  return QGuiApplication::font().family();
}

}  // namespace tovi::ui::look
