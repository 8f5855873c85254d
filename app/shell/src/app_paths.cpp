#include "tovi/shell/app_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <cstdlib>

namespace tovi::shell {

std::optional<QString> dataDirectoryOverride() {
  const char* value = std::getenv("TOVI_DATA_DIR");
  if (!value || !*value) return std::nullopt;
  return QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromLocal8Bit(value)));
}

QString dataDirectory() {
  if (auto dir = dataDirectoryOverride()) return *dir;
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         "/Tovi");
}

QString bundleRoot() {
  // …/lib/tovi/Contents/bin/tovi-app -> …/lib/tovi
  const QFileInfo exe(QFile::symLinkTarget("/proc/self/exe"));
  QDir dir = exe.absoluteDir();
  dir.cdUp();
  dir.cdUp();
  return dir.absolutePath();
}

QString userDefaultsPath() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         "/Tovi/Tovi.conf");
}

}  // namespace tovi::shell
