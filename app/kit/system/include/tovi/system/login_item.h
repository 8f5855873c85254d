#pragma once
// Launch at login as an XDG autostart entry, app.tovi.Tovi.desktop. The entry in the user's
// autostart folder overrides a system-wide one of the same name.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace tovi::system {

class LoginItem {
 public:
  struct Paths {
    QString userDirectory;          // ${XDG_CONFIG_HOME:-~/.config}/autostart
    QStringList systemDirectories;  // each of ${XDG_CONFIG_DIRS:-/etc/xdg} plus /autostart
    QString executable;             // what the entry starts
  };
  static constexpr char kFileName[] = "app.tovi.Tovi.desktop";

  // The running user's folders and this executable.
  static Paths defaultPaths();

  explicit LoginItem(Paths paths = defaultPaths());
  virtual ~LoginItem() = default;

  // On when the entry in force exists, is not Hidden=true and is not turned off with
  // X-GNOME-Autostart-enabled=false (as the desktop's startup settings do).
  virtual bool isEnabled() const;
  // Writes our entry (to a temporary file, then renamed) or, to turn it off, deletes it, or
  // hides a system-wide one. Does nothing when already in the wanted state; a failure is logged.
  virtual void setEnabled(bool on);
  // At launch: brings the entry to the stored choice, unless the user's entry is no longer the
  // one Tovi writes (the user changed it through the desktop): then the desktop's choice stands.
  virtual void restore(bool on);

  // The Exec= value that starts `program` with no arguments, escaped for a desktop entry.
  static QString execValue(const QString& program);

 private:
  QString userFile() const;
  QString systemFile() const;  // the first system-wide entry, or empty
  QString entryText(bool on) const;
  Paths paths_;
};

}  // namespace tovi::system
