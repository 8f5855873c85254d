/*
 * Finds each application's icon through its desktop entry and the icon themes on disk, draws it at
 * a fixed device-pixel scale, and serves it to QML. A request travels from AppIconProvider, which
 * parses the id, name, installed and radius parts of the address, to the shared AppIcons: icon()
 * falls back to the own fallback or a monogram, while installedIcon() answers none. Both go
 * through lookUp, which chains desktopEntry, iconName, iconFile, QImageReader and renderIcon.
 * Three caches share one mutex that is held only around reads and writes, so two threads may look
 * up the same key, and the first stored answer is the one kept.
 */
#include "tovi/ui/icons/app_icons.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QTextStream>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickImageProvider>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/theme.h"
#include "tovi/ui/look/tovi_mark.h"
#include "tovi/ui/look/typography.h"

namespace tovi::ui {
namespace {

int pixelsFor(double points) {
  return std::max(1, static_cast<int>(std::lround(points * AppIcons::pixelScale)));
}

// The device pixel ratio n / points lets painters work in points: 30 points give a 60×60 image at
// ratio 2. The 1e-9 floor avoids dividing by zero, so 0 points give a 1×1 image.
QImage canvas(double points) {
  const int n = pixelsFor(points);
  QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(static_cast<double>(n) / std::max(points, 1e-9));
  return image;
}

// The readable image files of one icon name in a folder.
const QStringList& iconSuffixes() {
  // In pixmaps/ the first readable suffix wins, so png is tried before svg and xpm; within a
  // theme, an equal score keeps the file found first.
  static const QStringList suffixes{QStringLiteral("png"), QStringLiteral("svg"),
                                    QStringLiteral("xpm")};
  return suffixes;
}

// Needs a regular file whose format QImageReader recognises; an empty path fails the isFile check.
bool readable(const QString& path) {
  return QFileInfo(path).isFile() && !QImageReader::imageFormat(path).isEmpty();
}

// The size a theme folder serves ("48x48", "48", "48x48@2", "scalable"), 0 when unknown;
// scalable counts as any size.
int folderSize(const QString& folder, bool* scalable) {
  *scalable = folder.startsWith(QLatin1String("scalable"));
  // Reads only the leading digits: "48x48" gives 48, and "apps" has no digits, so toInt of an
  // empty string gives 0.
  if (*scalable) return 0;
  QString digits;
  for (QChar c : folder) {
    if (!c.isDigit()) break;
    digits += c;
  }
  int size = digits.toInt();
  // A scale after '@' multiplies the size, so "48x48@2" gives 96, while "@0" counts as 1. An '@'
  // at position 0 is ignored.
  if (const auto at = folder.indexOf(QLatin1Char('@')); at > 0)
    size *= std::max(1, folder.mid(at + 1).toInt());
  return size;
}

class AppIconProvider final : public QQuickImageProvider {
 public:
  // The Image type makes Qt call requestImage, which is the only request method this provider
  // overrides.
  AppIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

  QImage requestImage(const QString& request, QSize* size, const QSize& requested) override {
    // With no '?', left(-1) returns the whole request, so the whole request becomes the id and the
    // query is empty.
    const auto question = request.indexOf(QLatin1Char('?'));
    const QString id = QUrl::fromPercentEncoding(request.left(question).toUtf8());
    const QUrlQuery query(question < 0 ? QString() : request.mid(question + 1));
    const QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    const bool installedOnly =
        query.queryItemValue(QStringLiteral("installed")) == QLatin1String("1");
    const double radius = query.queryItemValue(QStringLiteral("radius")).toDouble();
    // Qt asks in device pixels; icons are drawn at pixelScale device pixels per point.
    const int side = std::max(requested.width(), requested.height());
    // When no size is requested, 64 device pixels are assumed, which is 32 points. A request of
    // 60×40 takes the larger side, 60, so it is 30 points and the image is 60×60.
    const double points = (side > 0 ? side : 64) / AppIcons::pixelScale;
    QImage image;
    if (installedOnly) {
      // When no icon is installed, this is a null image, so it is not rounded and its reported
      // size is empty.
      image = AppIcons::shared().installedIcon(id, points).value_or(QImage());
    } else {
      image = AppIcons::shared().icon(id, name, points);
    }
    if (!image.isNull() && radius > 0) image = roundedIcon(image, radius);
    // The provider answers in logical pixels; the image carries the device pixels.
    image.setDevicePixelRatio(1);
    if (size) *size = image.size();
    return image;
  }
};

}  // namespace

// The constructor only stores the settings; no file is read until an icon is asked for.
AppIcons::AppIcons(QStringList dataDirs, QString theme, QString bundleIcon)
    : dataDirs_(std::move(dataDirs)),
      theme_(std::move(theme)),
      bundleIcon_(std::move(bundleIcon)) {}

AppIcons& AppIcons::shared() {
  // The theme name is read once, on the first call, so later theme changes do not reach the shared
  // instance.
  static AppIcons icons(defaultDataDirs(), QIcon::themeName(), defaultBundleIcon());
  return icons;
}

// The list is XDG_DATA_HOME, or ~/.local/share when that is unset, followed by each non-empty
// entry of XDG_DATA_DIRS. Duplicates of earlier entries are dropped, and
// "/usr/local/share:/usr/share" is used when XDG_DATA_DIRS is unset.
QStringList AppIcons::defaultDataDirs() {
  QStringList dirs;
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  dirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
  QString system = qEnvironmentVariable("XDG_DATA_DIRS");
  if (system.isEmpty()) system = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (!dirs.contains(dir)) dirs << dir;
  return dirs;
}

QString AppIcons::defaultBundleIcon() {
  // applicationDirPath needs an application object, so without one there is no bundle icon.
  if (!QCoreApplication::instance()) return {};
  // <root>/Contents/bin/<exe>: the icon lives in <root>/Contents/Resources.
  const QDir bin(QCoreApplication::applicationDirPath());
  if (bin.dirName() != QLatin1String("bin")) return {};
  // The png is tried before the svg, and the first readable file wins.
  for (const char* file : {"../Resources/tovi.png", "../Resources/tovi.svg"}) {
    const QString path = QDir::cleanPath(bin.filePath(QString::fromLatin1(file)));
    if (readable(path)) return path;
  }
  return {};
}

// Nearby sizes share an entry: 31.6 and 32.4 both become "id#32", so the second request gets the
// image drawn for the first.
QString AppIcons::cacheKey(const QString& id, double points) {
  // std::lround rounds halves away from zero.
  return id + QLatin1Char('#') + QString::number(static_cast<long long>(std::llround(points)));
}

QString AppIcons::monogramLetter(const QString& name) {
  qsizetype start = 0, end = name.size();
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (start < end && blank(name[start])) ++start;
  while (end > start && blank(name[end - 1])) --end;
  if (start == end) return QStringLiteral("?");
  const QString trimmed = name.mid(start, end - start);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
  const qsizetype next = graphemes.toNextBoundary();
  return trimmed.left(next > 0 ? next : 1).toUpper();
}

// Drawing is in points on the scaled canvas. At 30 points the corners are 8.1 and the letter is
// lround(16.8) = 17 pixels tall.
QImage AppIcons::monogram(const QString& name, double points) {
  QImage image = canvas(points);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF rect(0, 0, points, points);
  painter.setPen(Qt::NoPen);
  painter.setBrush(look::TimelineStyle::monogramFill());
  painter.drawRoundedRect(rect, 0.27 * points, 0.27 * points);
  QFont font(look::Typography::family());
  font.setWeight(QFont::DemiBold);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(0.56 * points))));
  painter.setFont(font);
  painter.setPen(look::TimelineStyle::monogramText());
  painter.drawText(rect, Qt::AlignCenter, monogramLetter(name));
  return image;
}

QImage AppIcons::ownFallback(double points) {
  QImage image = canvas(points);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = points * look::ControlMetrics::iconCornerFraction;
  const QRectF rect(0, 0, points, points);
  painter.setPen(Qt::NoPen);
  painter.setBrush(look::Palette::toviGround());
  painter.drawRoundedRect(rect, radius, radius);
  const double markSide = points * look::ControlMetrics::markSizeFraction;
  const QRectF markRect((points - markSide) / 2, (points - markSide) / 2, markSide, markSide);
  painter.setBrush(look::Palette::toviButter());
  painter.drawPath(look::ToviMark().path(markRect));
  // The hairline lies wholly inside the square.
  const double line = look::ControlMetrics::hairlinePoints;
  QPen pen(look::Palette::toviHairline(), line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2),
                          radius - line / 2, radius - line / 2);
  return image;
}

// A non-square source is stretched to fill the square, not letterboxed.
QImage renderIcon(const QImage& source, double points) {
  QImage image = canvas(points);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, points, points), source);
  return image;
}

// The output keeps the source's pixel size and ratio, and clipping is done in logical units. A
// 30-point icon with fraction 0.23 gets corners of 6.9.
QImage roundedIcon(const QImage& image, double fraction) {
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  out.setDevicePixelRatio(image.devicePixelRatio());
  const QSizeF logical = image.deviceIndependentSize();
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  const double radius = std::min(logical.width(), logical.height()) * fraction;
  clip.addRoundedRect(QRectF(QPointF(0, 0), logical), radius, radius);
  painter.setClipPath(clip);
  painter.drawImage(QPointF(0, 0), image);
  return out;
}

QString AppIcons::desktopEntry(const QString& id) const {
  // Ids that contain '/' or start with '.' get no entry, so the built path stays directly under
  // applications/.
  if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.'))) return {};
  // A desktop-file id names subfolders with '-': "kde-foo" may be applications/kde/foo.desktop.
  QStringList relatives{id + QStringLiteral(".desktop")};
  // Each '-' is replaced on its own: "kde-foo-bar" also tries "kde/foo-bar.desktop" and
  // "kde-foo/bar.desktop", but never both replacements at once.
  for (qsizetype at = id.indexOf(QLatin1Char('-')); at > 0;
       at = id.indexOf(QLatin1Char('-'), at + 1)) {
    QString path = id;
    path[at] = QLatin1Char('/');
    relatives << path + QStringLiteral(".desktop");
  }
  // Data dirs are the outer loop, so any form of the id found in an earlier dir beats the plain
  // form in a later one.
  for (const QString& dir : dataDirs_)
    for (const QString& relative : relatives) {
      const QString path = dir + QStringLiteral("/applications/") + relative;
      if (QFileInfo(path).isFile()) return path;
    }
  return {};
}

QString AppIcons::iconName(const QString& id) const {
  const QString path = desktopEntry(id);
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&file);
  // Only keys in the [Desktop Entry] group count, and the first Icon= line wins. Localised keys
  // such as "Icon[de]=" fail the key check and are skipped.
  bool inEntry = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry || !line.startsWith(QLatin1String("Icon"))) continue;
    const auto equals = line.indexOf(QLatin1Char('='));
    if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Icon")) continue;
    return line.mid(equals + 1).trimmed();
  }
  return {};
}

QString AppIcons::iconFile(const QString& name, int pixels) const {
  // Absolute names are used as they are when readable. Relative names containing '/' are refused.
  if (name.isEmpty()) return {};
  if (QDir::isAbsolutePath(name)) return readable(name) ? name : QString();
  if (name.contains(QLatin1Char('/'))) return {};
  // Themes: the user's, then hicolor, each in every data dir; the best size wins within a theme.
  QStringList themes;
  if (!theme_.isEmpty()) themes << theme_;
  if (!themes.contains(QLatin1String("hicolor"))) themes << QStringLiteral("hicolor");
  // The first theme with any match returns it, even at a poor size, before hicolor is searched.
  for (const QString& theme : themes) {
    QString best;
    long long bestScore = std::numeric_limits<long long>::max();
    for (const QString& dir : dataDirs_) {
      const QString root = dir + QStringLiteral("/icons/") + theme;
      if (!QFileInfo(root).isDir()) continue;
      // Both layouts: <size>/apps/<name> and apps/<size>/<name>.
      QStringList candidates;
      for (const QString& sizeDir : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << root + QLatin1Char('/') + sizeDir + QStringLiteral("/apps");
      for (const QString& sizeDir :
           QDir(root + QStringLiteral("/apps")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << root + QStringLiteral("/apps/") + sizeDir;
      for (const QString& folder : candidates) {
        // For <size>/apps the size comes from the parent folder, and for apps/<size> it comes from
        // the folder itself.
        const QString sizeName = folder.endsWith(QLatin1String("/apps"))
                                     ? QFileInfo(folder.chopped(5)).fileName()
                                     : QFileInfo(folder).fileName();
        bool scalable = false;
        const int size = folderSize(sizeName, &scalable);
        for (const QString& suffix : iconSuffixes()) {
          const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + suffix;
          if (!readable(path)) continue;
          // Exact first, then scalable, then the nearest larger, then the nearest smaller.
          long long score;
          // A lower score is better. At 60 pixels, "60x60" scores 0, scalable scores 1, "64x64"
          // scores 6 and "48x48" scores 100012, so a larger size nearly always beats a smaller
          // one.
          if (scalable)
            score = 1;
          else if (size == pixels)
            score = 0;
          else if (size > pixels)
            score = 2 + (size - pixels);
          else
            score = 100000 + (pixels - size);
          if (score < bestScore) {
            bestScore = score;
            best = path;
          }
        }
      }
    }
    if (!best.isEmpty()) return best;
  }
  // The last resort is pixmaps/, searched in data-dir order, then by suffix.
  for (const QString& dir : dataDirs_)
    for (const QString& suffix : iconSuffixes()) {
      const QString path = dir + QStringLiteral("/pixmaps/") + name + QLatin1Char('.') + suffix;
      if (readable(path)) return path;
    }
  return {};
}

std::optional<QImage> AppIcons::lookUp(const QString& id, double points) const {
  const int pixels = pixelsFor(points);
  QString file;
  // This application's id prefers the bundle icon, and falls back to its desktop entry like any
  // other id.
  if (id == QLatin1String(ownID) && readable(bundleIcon_)) file = bundleIcon_;
  if (file.isEmpty()) file = iconFile(iconName(id), pixels);
  if (file.isEmpty()) return std::nullopt;
  QImageReader reader(file);
  // Scalable sources are drawn at the size asked for.
  if (reader.format() == "svg" || reader.format() == "svgz")
    reader.setScaledSize(QSize(pixels, pixels));
  const QImage source = reader.read();
  if (source.isNull()) return std::nullopt;
  return renderIcon(source, points);
}

QImage AppIcons::icon(const QString& id, const QString& name, double points) {
  const QString key = cacheKey(id, points);
  {
    std::lock_guard lock(mutex_);
    if (const auto it = icons_.constFind(key); it != icons_.constEnd()) return *it;
  }
  // Looking up and drawing happen outside the lock, so a slow disk read does not hold up cache
  // hits on other threads.
  std::optional<QImage> found = lookUp(id, points);
  QImage image;
  if (found)
    image = std::move(*found);
  else if (id == QLatin1String(ownID))
    image = ownFallback(points);
  else
    image = monogram(name, points);
  // value(key, image) returns the image already stored by another thread, if there is one, so
  // inserting it again changes nothing.
  std::lock_guard lock(mutex_);
  // A concurrent request may have stored it first: the first answer stays.
  return *icons_.insert(key, icons_.value(key, image));
}

std::optional<QImage> AppIcons::installedIcon(const QString& id, double points) {
  const QString key = cacheKey(id, points);
  {
    std::lock_guard lock(mutex_);
    if (const auto it = installed_.constFind(key); it != installed_.constEnd()) return *it;
  }
  // A result of none is stored as well, so an application without an icon is not searched for
  // again during the run.
  std::optional<QImage> found = lookUp(id, points);
  std::lock_guard lock(mutex_);
  // This checks the cache again after the unlocked lookup, so a concurrent answer stored first is
  // the one returned.
  if (const auto it = installed_.constFind(key); it != installed_.constEnd()) return *it;
  installed_.insert(key, found);
  return found;
}

bool AppIcons::hasInstalledIcon(const QString& id) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = hasIcon_.constFind(id); it != hasIcon_.constEnd()) return *it;
  }
  // The check is keyed by id alone and searched at 64 points (128 pixels). iconFile returns a file
  // of any size, so any match counts.
  const bool found = (id == QLatin1String(ownID) && readable(bundleIcon_)) ||
                     !iconFile(iconName(id), pixelsFor(64)).isEmpty();
  std::lock_guard lock(mutex_);
  return *hasIcon_.insert(id, hasIcon_.value(id, found));
}

QString AppIcons::url(const QString& id, const QString& name) {
  // Reserved characters are percent-encoded: the name "My App" becomes "?name=My%20App".
  return QStringLiteral("image://appicon/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) +
         QStringLiteral("?name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString AppIconUrls::url(const QString& id, const QString& name) const {
  return AppIcons::url(id, name);
}

QString AppIconUrls::installedUrl(const QString& id) const {
  // An address the provider has no image for makes Qt warn; the caller's fallback needs none.
  if (!AppIcons::shared().hasInstalledIcon(id)) return {};
  return QStringLiteral("image://appicon/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) +
         QStringLiteral("?installed=1");
}

void registerAppIcons(QQmlEngine* engine) {
  // A null engine is ignored. On success, the engine takes ownership of the new provider.
  if (!engine || engine->imageProvider(QStringLiteral("appicon"))) return;
  engine->addImageProvider(QStringLiteral("appicon"), new AppIconProvider());
}

}  // namespace tovi::ui
