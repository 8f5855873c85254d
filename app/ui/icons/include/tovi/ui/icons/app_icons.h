#pragma once
// Application icons by desktop-entry id (the identity of an application on this system, such as
// "org.mozilla.firefox"), for every screen that shows one.
//
// QML asks for them through the image provider that registerAppIcons() installs on an engine:
//
//   import Tovi.Icons
//   Image { source: AppIcons.url(app.bundleID, app.name); sourceSize: Qt.size(30, 30) }
//
// AppIcons.url() gives "image://appicon/<id>?name=<name>" with both parts percent-encoded. The
// answer is the installed application's icon drawn at the requested size (in logical pixels, drawn
// at twice that in device pixels), or a monogram, the first letter of the name on a dark rounded
// square, when no icon is found. Add "&installed=1" to get only an installed icon (an empty image,
// and so an Image in the Error state, when there is none; AppIcons.installedUrl() gives no address
// at all then, and the caller draws its own fallback), and "&radius=<fraction>" to have the icon
// clipped to a rounded square with that corner fraction.
// The id "app.tovi.Tovi" is this application: its icon from the bundle's resources, else the
// product mark on the ground colour.
//
// Answers are cached for the life of the process per id and rounded size; an application
// installed later keeps the answer already given during the same run.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <mutex>
#include <optional>

class QQmlEngine;

namespace tovi::ui {

class AppIcons {
 public:
  static constexpr const char* ownID = "app.tovi.Tovi";
  static constexpr double pixelScale = 2;

  // `dataDirs`: where applications/, icons/ and pixmaps/ are looked for, first wins (the
  // default is $XDG_DATA_HOME then $XDG_DATA_DIRS); `theme`: the icon theme tried before hicolor;
  // `bundleIcon`: this application's own icon file.
  AppIcons(QStringList dataDirs, QString theme, QString bundleIcon);
  // The process-wide cache over the user's data dirs and icon theme.
  static AppIcons& shared();
  static QStringList defaultDataDirs();
  // Resources/tovi.svg (or .png) of the bundle this executable runs from, empty when none.
  static QString defaultBundleIcon();

  // "<id>#<points rounded half away from zero>".
  static QString cacheKey(const QString& id, double points);
  // The name trimmed of spaces and tabs, its first grapheme upper-cased; "?" when empty.
  static QString monogramLetter(const QString& name);
  static QImage monogram(const QString& name, double points);
  // The fallback for this application's own icon: the butter mark on the ground colour inside a
  // hairline, corner radius 0.23 of the side.
  static QImage ownFallback(double points);

  // Always an image: the installed icon or the monogram.
  QImage icon(const QString& id, const QString& name, double points);
  // The installed icon, or none; the answer none is cached too.
  std::optional<QImage> installedIcon(const QString& id, double points);
  // Whether the application has an icon file of its own (at any size); the answer is cached.
  bool hasInstalledIcon(const QString& id);

  // The desktop entry's Icon= value for an id, empty when there is no entry or no icon.
  QString iconName(const QString& id) const;
  // The file that best serves an icon name at `pixels`, empty when none.
  QString iconFile(const QString& name, int pixels) const;

  // image://appicon/... for an id and a name.
  static QString url(const QString& id, const QString& name);

 private:
  std::optional<QImage> lookUp(const QString& id, double points) const;
  QString desktopEntry(const QString& id) const;

  QStringList dataDirs_;
  QString theme_;
  QString bundleIcon_;
  std::mutex mutex_;  // the provider may be asked from the image loader's threads
  QHash<QString, QImage> icons_;
  QHash<QString, std::optional<QImage>> installed_;
  QHash<QString, bool> hasIcon_;
};

// Draws `source` into a square of `points` logical pixels at AppIcons::pixelScale.
QImage renderIcon(const QImage& source, double points);
// `image` clipped to a rounded square with corner radius `fraction` × its side.
QImage roundedIcon(const QImage& image, double fraction);

// The QML singleton AppIcons of the module Tovi.Icons: the provider's addresses.
class AppIconUrls : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AppIcons)
  QML_SINGLETON
 public:
  using QObject::QObject;
  // The installed icon or the monogram of `name`.
  Q_INVOKABLE QString url(const QString& id, const QString& name) const;
  // Only an installed icon; empty when the application has none, so that no image is asked for.
  Q_INVOKABLE QString installedUrl(const QString& id) const;
};

// Installs the provider "appicon" (over AppIcons::shared()) on an engine; a second call on the
// same engine does nothing.
void registerAppIcons(QQmlEngine* engine);

}  // namespace tovi::ui
