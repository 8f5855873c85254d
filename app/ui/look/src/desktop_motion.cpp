/*
 * Works out whether the desktop asks for reduced motion and passes the answer to Motion::shared().
 * readDesktopMotion reads GNOME's enable-animations key through GSettings and the
 * AnimationDurationFactor entry of KDE's kdeglobals file into DesktopMotionSettings. reducesMotion
 * folds the two into one answer, and apply joins the two steps. followDesktopMotion applies once,
 * then re-applies whenever the GNOME key changes or kdeglobals or its folder changes. Only its
 * first call does anything.
 */
#include "tovi/ui/look/desktop_motion.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QStandardPaths>

#undef signals  // GLib's headers use the name
#include <gio/gio.h>

#include "tovi/ui/look/motion.h"

namespace tovi::ui::look {
namespace {

constexpr const char* gnomeSchema = "org.gnome.desktop.interface";
constexpr const char* gnomeKey = "enable-animations";

QString kdeglobalsPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("kdeglobals"));
}

// The GNOME interface settings, when their schema is installed (GSettings aborts on a schema it
// does not know, so it is looked up first); null otherwise.
GSettings* gnomeSettings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  // TRUE makes the lookup search parent schema sources too. The schema is only used to check the
  // key; g_settings_new finds it again by name.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, gnomeSchema, TRUE);
  if (!schema) return nullptr;
  const bool hasKey = g_settings_schema_has_key(schema, gnomeKey);
  g_settings_schema_unref(schema);
  return hasKey ? g_settings_new(gnomeSchema) : nullptr;
}

// Each call reads both sources again, so a change in either one is decided against the whole
// current state.
void apply() { Motion::shared().setReduced(reducesMotion(readDesktopMotion())); }

}  // namespace

// Either source saying off is enough, and a missing source counts as no opinion. Example: GNOME
// true with a KDE factor of 0 gives true; neither source present gives false.
bool reducesMotion(const DesktopMotionSettings& settings) {
  if (settings.gnomeEnableAnimations && !*settings.gnomeEnableAnimations) return true;
  if (settings.kdeAnimationDurationFactor && *settings.kdeAnimationDurationFactor <= 0) return true;
  return false;
}

// A small INI reader: only keys inside a section headed exactly "[KDE]" count, and keys are
// compared after trimming. Example: "[KDE]\nAnimationDurationFactor=0.5" gives 0.5. A value that
// does not parse sets the result back to empty.
std::optional<double> kdeAnimationDurationFactor(const QString& kdeglobals) {
  bool inKde = false;
  std::optional<double> factor;
  for (QString line : kdeglobals.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Every header starts or ends the section, so a second "[KDE]" section later in the file is
      // read as well.
      inKde = line == QLatin1String("[KDE]");
      continue;
    }
    if (!inKde) continue;
    const auto eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed() != QLatin1String("AnimationDurationFactor")) continue;
    bool ok = false;
    const double value = line.mid(eq + 1).trimmed().toDouble(&ok);
    factor = ok ? std::optional<double>(value) : std::nullopt;  // the last entry wins
  }
  return factor;
}

DesktopMotionSettings readDesktopMotion() {
  DesktopMotionSettings out;
  // Without the GNOME schema the GNOME field stays empty.
  if (GSettings* settings = gnomeSettings()) {
    out.gnomeEnableAnimations = g_settings_get_boolean(settings, gnomeKey) != FALSE;
    g_object_unref(settings);
  }
  QFile kde(kdeglobalsPath());
  // A file that is missing or cannot be opened leaves the KDE field empty.
  if (kde.open(QIODevice::ReadOnly | QIODevice::Text))
    out.kdeAnimationDurationFactor = kdeAnimationDurationFactor(QString::fromUtf8(kde.readAll()));
  return out;
}

void followDesktopMotion() {
  // Later calls return here, so the handler and watcher are set up only once.
  static bool following = false;
  if (following) return;
  following = true;
  apply();
  // Kept for the life of the process: the desktop can change its mind at any time.
  if (GSettings* settings = gnomeSettings()) {
    // The unary + turns the capture-free lambda into a plain function pointer for GLib's C
    // callback; no user data is passed.
    g_signal_connect(settings, "changed::enable-animations",
                     G_CALLBACK(+[](GSettings*, gchar*, gpointer) { apply(); }), nullptr);
  }
  // Parented to the shared Motion object, so the watcher lives as long as that object does.
  auto* watcher = new QFileSystemWatcher(&Motion::shared());
  const QString path = kdeglobalsPath();
  // Watching the folder catches kdeglobals being created after start-up; the file itself is
  // watched only while it exists.
  watcher->addPath(QFileInfo(path).absolutePath());
  if (QFile::exists(path)) watcher->addPath(path);
  const auto changed = [watcher, path] {
    // On any change, a file that now exists but is not yet watched is added, so a file that is
    // created or re-created is followed from then on.
    if (QFile::exists(path) && !watcher->files().contains(path)) watcher->addPath(path);
    apply();
  };
  QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, changed);
  QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, changed);
}

}  // namespace tovi::ui::look
