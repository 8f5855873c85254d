#pragma once
#include <QtCore/QString>

namespace tovi::system {

// The user defaults file: ${XDG_CONFIG_HOME:-~/.config}/Tovi/Tovi.conf, read and written as
// QSettings in INI form.
QString userDefaultsFile();

}  // namespace tovi::system
