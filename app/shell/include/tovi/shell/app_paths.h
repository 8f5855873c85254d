#pragma once
// Where Tovi keeps its memory and its settings, and where its installed tree is.
#include <QtCore/QString>

#include <optional>

namespace tovi::shell {

// TOVI_DATA_DIR when set and not empty, made absolute against the working directory; else none.
std::optional<QString> dataDirectoryOverride();
// The override, else $XDG_DATA_HOME/Tovi (~/.local/share/Tovi).
QString dataDirectory();
// The folder holding Contents/ (…/lib/tovi), found from this executable's own path.
QString bundleRoot();
// The user defaults file: $XDG_CONFIG_HOME/Tovi/Tovi.conf.
QString userDefaultsPath();

}  // namespace tovi::shell
