/*
 * Reads and writes the XDG autostart entry that decides launch at login. isEnabled looks at the
 * user's entry first and falls back to the first existing system-wide one. An entry counts as off
 * when turnedOff finds Hidden=true or X-GNOME-Autostart-enabled=false in its [Desktop Entry]
 * group. setEnabled deletes the user's entry or writes one made by entryText through QSaveFile.
 * restore compares the user's file with the two texts entryText can produce and leaves any other
 * content alone.
 */
#include "tovi/system/login_item.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>

#include "tovi/log/log.h"

namespace tovi::system {

namespace {
const log::Category loginLog{"LoginItem"};
}  // namespace

namespace {

QString configHome() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, and ~/.config is used instead.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  return QDir::homePath() + QStringLiteral("/.config");
}

// Whether the entry keeps itself from starting: Hidden=true, or X-GNOME-Autostart-enabled=false.
bool turnedOff(const QString& file) {
  QFile f(file);
  // A missing or unreadable file counts as not turned off.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  bool inEntry = false;
  bool off = false;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Any other group header resets inEntry, so keys outside [Desktop Entry] are ignored.
      inEntry = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    const auto eq = line.indexOf(QLatin1Char('='));
    // eq <= 0 skips lines with no '=' and lines whose key would be empty.
    if (!inEntry || eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    // Once set, off is never cleared, so a later Hidden=false does not undo an earlier
    // Hidden=true.
    if (key == QStringLiteral("Hidden") && value == QStringLiteral("true")) off = true;
    if (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false"))
      off = true;
  }
  return off;
}

}  // namespace

LoginItem::Paths LoginItem::defaultPaths() {
  Paths p;
  p.userDirectory = configHome() + QStringLiteral("/autostart");
  QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
  // Empty parts are skipped, so "a::b" yields no bare "/autostart". The order is kept, and earlier
  // directories win in systemFile.
  for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    p.systemDirectories << d + QStringLiteral("/autostart");
  }
  // Without a QCoreApplication, the path comes from the /proc/self/exe link instead.
  p.executable = QCoreApplication::instance()
                     ? QCoreApplication::applicationFilePath()
                     : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return p;
}

LoginItem::LoginItem(Paths paths) : paths_(std::move(paths)) {}

QString LoginItem::userFile() const {
  return paths_.userDirectory + QLatin1Char('/') + QLatin1String(kFileName);
}

QString LoginItem::systemFile() const {
  for (const QString& d : paths_.systemDirectories) {
    const QString f = d + QLatin1Char('/') + QLatin1String(kFileName);
    if (QFileInfo::exists(f)) return f;
  }
  return {};
}

bool LoginItem::isEnabled() const {
  const QString user = userFile();
  // A user entry decides alone even when it is off, which is how it hides a system-wide entry.
  if (QFileInfo::exists(user)) return !turnedOff(user);
  const QString system = systemFile();
  return !system.isEmpty() && !turnedOff(system);
}

QString LoginItem::execValue(const QString& program) {
  // Quoting rules of the Exec key: an argument with a reserved character is double-quoted, and
  // inside the quotes ", `, $ and \ take a backslash; a literal % is written %%.
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  QString arg = program;
  arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
  // An empty program is quoted so that it still forms one argument, "".
  bool quote = arg.isEmpty();
  // For example, "/opt/a b/tovi" contains a space and so is wrapped in quotes.
  for (const QChar c : arg) quote = quote || reserved.contains(c);
  if (quote) {
    QString q;
    for (const QChar c : arg) {
      if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
          c == QLatin1Char('\\')) {
        q += QLatin1Char('\\');
      }
      q += c;
    }
    arg = QLatin1Char('"') + q + QLatin1Char('"');
  }
  // The value is itself a string value of the file, where a backslash is written twice.
  QString value;
  // Second layer: a '$' first became \$, and here its backslash is doubled to \\$ in the file.
  for (const QChar c : arg) {
    if (c == QLatin1Char('\\'))
      value += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      value += QStringLiteral("\\n");
    else if (c == QLatin1Char('\t'))
      value += QStringLiteral("\\t");
    else if (c == QLatin1Char('\r'))
      value += QStringLiteral("\\r");
    else
      value += c;
  }
  return value;
}

void LoginItem::setEnabled(bool on) {
  // Matching state returns early, which leaves a hand-edited file untouched.
  if (on == isEnabled()) return;
  const auto fail = [](const QString& why) {
    loginLog.error("Updating launch at login failed: " + why.toStdString());
  };
  const QString user = userFile();
  // With no system entry to hide, off means deletion. A failed remove is an error only if the file
  // is still there.
  if (!on && systemFile().isEmpty()) {
    if (!QFile::remove(user) && QFileInfo::exists(user))
      fail(QStringLiteral("could not remove ") + user);
    return;
  }
  // Fails, for example, when a plain file stands where the folder goes, and the entry then stays
  // off.
  if (!QDir().mkpath(paths_.userDirectory)) {
    fail(QStringLiteral("could not create ") + paths_.userDirectory);
    return;
  }
  const QString text = entryText(on);
  QSaveFile file(user);
  // QSaveFile writes a temporary file and renames it on commit, so a failure at any step leaves
  // the previous entry in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    fail(file.errorString());
  }
}

QString LoginItem::entryText(bool on) const {
  QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tovi\n");
  if (on) {
    text += QStringLiteral("Comment=A private memory of what was on screen\n");
    text += QStringLiteral("Exec=") + execValue(paths_.executable) + QLatin1Char('\n');
    text += QStringLiteral("Icon=app.tovi.Tovi\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  } else {
    text += QStringLiteral("Hidden=true\n");
  }
  return text;
}

void LoginItem::restore(bool on) {
  QFile user(userFile());
  if (user.open(QIODevice::ReadOnly)) {
    const QString text = QString::fromUtf8(user.readAll());
    // Any text other than the two Tovi writes is treated as the desktop's edit and kept.
    if (text != entryText(true) && text != entryText(false)) {
      // Logged only when the stored choice and the entry disagree.
      if (on != isEnabled())
        loginLog.notice("The autostart entry was changed through the desktop; it stays as it is");
      return;
    }
  }
  // Reached with no readable user file or with one Tovi wrote, and brings it to the stored choice.
  setEnabled(on);
}

}  // namespace tovi::system
