/*
 * Builds the INI path under XDG_CONFIG_HOME, falling back to ~/.config when that variable is
 * unset, empty or relative.
 */
#include "tovi/system/user_defaults.h"

#include <QtCore/QDir>

namespace tovi::system {

QString userDefaultsFile() {
  QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + QStringLiteral("/.config");
  return home + QStringLiteral("/Tovi/Tovi.conf");
}

}  // namespace tovi::system
