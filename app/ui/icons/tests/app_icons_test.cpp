// Application icons over a small data folder: desktop entries (also in a subfolder), theme sizes,
// pixmaps, absolute icon paths, the monogram and this application's own icon; cache keys and the
// answers kept for the process; the QML provider.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickImageProvider>

#include "tovi/model/testing/qml_warnings.h"
#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/theme.h"
#include "tovi/ui/look/typography.h"

namespace tovi::ui {
namespace {

// The colour at the middle pixel: each test picture is filled with one colour, so this names which
// file an icon was drawn from, e.g. (24, 24) of a 48-pixel image.
QColor centre(const QImage& image) {
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Builds a throwaway data folder of desktop entries under applications/ and one-colour PNGs under
// icons/ and pixmaps/. Every file a lookup could choose has its own colour or size, so a result
// shows which one won.
class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path();
    entry("org.example.Editor", "Icon=editor\n");
    entry("kde/viewer", "Icon=viewer\n");         // id kde-viewer
    entry("org.example.Old", "Icon=legacy\n");    // only in pixmaps
    entry("org.example.Gone", "Icon=nowhere\n");  // no file anywhere
    // The icon is an absolute path into the data folder itself, so it does not depend on the
    // temporary folder's name.
    entry("org.example.Abs", "Icon=" + root + "/abs.png\n");
    // The same icon key appears three times: in a group before [Desktop Entry], in [Desktop Entry]
    // itself, and in an action group after it. The lookup must pick editor, the value from
    // [Desktop Entry].
    entry("org.example.Action", "Icon=editor\n[Desktop Action new]\nIcon=viewer\n",
          "Icon=legacy\n");
    // Three sizes of one icon, each in a different colour. Red means the 48-pixel file was the one
    // chosen.
    png("icons/hicolor/16x16/apps/editor.png", 16, Qt::blue);
    png("icons/hicolor/48x48/apps/editor.png", 48, Qt::red);
    png("icons/hicolor/256x256/apps/editor.png", 256, Qt::green);
    // A second size of viewer sits in hicolor at 32. With theme Fancy, a 32-pixel request must
    // still take the Fancy 64 over the exact hicolor size.
    png("icons/Fancy/apps/64/viewer.png", 64, Qt::magenta);  // a theme laid out apps/<size>
    png("icons/hicolor/32x32/apps/viewer.png", 32, Qt::cyan);
    png("pixmaps/legacy.png", 40, Qt::yellow);
    png("abs.png", 20, Qt::darkGreen);
  }

  // A desktop entry; `before` goes in a group that precedes [Desktop Entry].
  void entry(const QString& id, const QString& body, const QString& before = {}) {
    const QString path = root + "/applications/" + id + ".desktop";
    // Creates applications/kde/ for the entry whose id has a slash.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written before [Desktop Entry], so that group is not the first one in the file.
    if (!before.isEmpty()) file.write(("[Other Group]\n" + before).toUtf8());
    file.write(("[Desktop Entry]\nType=Application\nName=" + id + "\n" + body).toUtf8());
  }
  void png(const QString& relative, int side, QColor colour) {
    const QString path = root + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
  }
  AppIcons icons(const QString& theme = {}) { return AppIcons({root}, theme, {}); }

  QTemporaryDir dir;
  QString root;
};

TEST_F(Fixture, FindsTheBestFileForEachKindOfEntry) {
  AppIcons finder = icons(QStringLiteral("Fancy"));
  struct Case {
    const char* id;
    int pixels;
    QString file;  // relative to the data folder; empty for none
  } cases[] = {
      {"org.example.Editor", 48, "icons/hicolor/48x48/apps/editor.png"},  // exact size
      {"org.example.Editor", 40, "icons/hicolor/48x48/apps/editor.png"},  // nearest larger
      {"org.example.Editor", 100, "icons/hicolor/256x256/apps/editor.png"},
      {"org.example.Editor", 512, "icons/hicolor/256x256/apps/editor.png"},  // largest smaller
      {"kde-viewer", 32, "icons/Fancy/apps/64/viewer.png"},  // the theme before hicolor
      {"org.example.Old", 32, "pixmaps/legacy.png"},
      {"org.example.Abs", 32, "abs.png"},
      {"org.example.Action", 32, "icons/hicolor/48x48/apps/editor.png"},  // [Desktop Entry] only
      {"org.example.Gone", 32, ""},
      {"org.example.Missing", 32, ""},
      {"exec:python3", 32, ""},
      {"../applications/org.example.Editor", 32, ""},
  };
  for (const auto& c : cases) {
    // iconName turns a desktop id into its Icon value, and iconFile resolves that name to a path
    // at the pixel size. An empty path means nothing was found.
    const QString found = finder.iconFile(finder.iconName(QString::fromLatin1(c.id)), c.pixels);
    // An empty expectation is compared as a null QString, not as root + "/".
    EXPECT_EQ(found, c.file.isEmpty() ? QString() : root + "/" + c.file)
        << c.id << " at " << c.pixels;
  }
}

// Requests are in points. The image comes back at twice as many pixels with a device pixel ratio
// of 2: 24 points gives 48 pixels, taken from the red 48x48 file.
TEST_F(Fixture, InstalledIconsAreRedrawnAtTwiceTheirSizeAndMissesAreKept) {
  AppIcons cache = icons();
  const auto editor = cache.installedIcon(QStringLiteral("org.example.Editor"), 24);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->size(), QSize(48, 48));
  EXPECT_EQ(centre(*editor), QColor(Qt::red));
  EXPECT_EQ(editor->deviceIndependentSize(), QSizeF(24, 24));

  // A tiny size still draws one pixel.
  const auto tiny = cache.installedIcon(QStringLiteral("org.example.Editor"), 0.2);
  ASSERT_TRUE(tiny);
  // 0.2 points is 0.4 pixels. It still yields a 1x1 image, although its cache key rounds to 0 (see
  // CacheKeysRoundHalvesAwayFromZero).
  EXPECT_EQ(tiny->size(), QSize(1, 1));

  // None is an answer too: installing the application later changes nothing during this run.
  EXPECT_FALSE(cache.installedIcon(QStringLiteral("org.example.Later"), 24));
  entry("org.example.Later", "Icon=editor\n");
  // The earlier miss at 24 is returned from the cache, so the new entry is not seen.
  EXPECT_FALSE(cache.installedIcon(QStringLiteral("org.example.Later"), 24));
  // Another size is another key.
  EXPECT_TRUE(cache.installedIcon(QStringLiteral("org.example.Later"), 30));
}

TEST_F(Fixture, KnowsWhichApplicationsHaveAnIconOfTheirOwn) {
  AppIcons cache = icons();
  for (const char* id : {"org.example.Editor", "kde-viewer", "org.example.Old", "org.example.Abs"})
    EXPECT_TRUE(cache.hasInstalledIcon(QString::fromLatin1(id))) << id;
  for (const char* id : {"org.example.Gone", "org.example.Missing", "", "exec:python3"})
    EXPECT_FALSE(cache.hasInstalledIcon(QString::fromLatin1(id))) << id;
  // QML gets no address to ask for when there is no icon.
  const AppIconUrls urls;
  EXPECT_EQ(urls.installedUrl(QStringLiteral("org.example.Nowhere")), QString());
}

TEST_F(Fixture, IconFallsBackToTheMonogramAndKeepsItsFirstAnswer) {
  AppIcons cache = icons();
  const QImage missing =
      cache.icon(QStringLiteral("org.example.Missing"), QStringLiteral("  writer"), 20);
  // 20 points gives 40 pixels at ratio 2. Pixel (20, 3) lies inside the filled badge, and (0, 0)
  // lies outside its rounded corner.
  ASSERT_EQ(missing.size(), QSize(40, 40));
  EXPECT_EQ(missing.pixelColor(20, 3).rgb(), look::TimelineStyle::monogramFill().rgb());
  EXPECT_EQ(missing.pixelColor(0, 0).alpha(), 0);  // the rounded corner
  // Leading spaces in the name do not change the monogram.
  EXPECT_EQ(missing, AppIcons::monogram(QStringLiteral("writer"), 20));
  // Cached: the same image, even once the application exists.
  entry("org.example.Missing", "Icon=editor\n");
  // 20.4 rounds to the same key as 20. The cached monogram comes back even though the entry now
  // exists and the name passed differs, so the name is not part of the key.
  EXPECT_EQ(cache.icon(QStringLiteral("org.example.Missing"), QStringLiteral("x"), 20.4), missing);
  // 20 points gives 40 pixels, and the nearest larger file is the red 48.
  EXPECT_EQ(centre(cache.icon(QStringLiteral("org.example.Editor"), {}, 20)), QColor(Qt::red));
}

TEST(AppIcons, CacheKeysRoundHalvesAwayFromZero) {
  const struct {
    double points;
    const char* key;
  } cases[] = {{13.6, "a#14"}, {14.4, "a#14"}, {14.5, "a#15"}, {0.2, "a#0"}, {30, "a#30"}};
  for (const auto& c : cases) EXPECT_EQ(AppIcons::cacheKey("a", c.points), c.key) << c.points;
}

TEST(AppIcons, MonogramLetterIsTheFirstGraphemeUpperCased) {
  const struct {
    QString name, letter;
  } cases[] = {
      {"Firefox", "F"},
      {"  \tterminal", "T"},
      {"", "?"},
      {" \t ", "?"},
      {"élan", "É"},
      {"ßeta", "SS"},
      {"e\u0301cole", "E\u0301"},
      {"\U0001F600 fun", "\U0001F600"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AppIcons::monogramLetter(c.name), c.letter) << c.name.toStdString();
}

TEST(AppIcons, OwnIconFallsBackToTheMarkOnTheGround) {
  // No data folders and no bundled file, so only the drawn fallback can answer.
  AppIcons cache({}, {}, {});
  const QImage own = cache.icon(QString::fromLatin1(AppIcons::ownID), {}, 64);
  ASSERT_EQ(own.size(), QSize(128, 128));
  EXPECT_EQ(own, AppIcons::ownFallback(64));
  // Ground at the edge of the mark's box, butter on the bar at the centre.
  EXPECT_EQ(own.pixelColor(64, 20).rgb(), look::Palette::toviGround().rgb());
  EXPECT_EQ(own.pixelColor(64, 64).rgb(), look::Palette::toviButter().rgb());
  // The bundle's own file wins when there is one.
  QTemporaryDir dir;
  QImage file(32, 32, QImage::Format_ARGB32);
  file.fill(Qt::red);
  ASSERT_TRUE(file.save(dir.path() + "/tovi.png"));
  // The third constructor argument is the bundled icon's file path.
  AppIcons bundled({}, {}, dir.path() + "/tovi.png");
  EXPECT_EQ(centre(bundled.icon(QString::fromLatin1(AppIcons::ownID), {}, 64)), QColor(Qt::red));
}

TEST(AppIcons, ProviderAnswersAtTheRequestedPixelsAndClipsOnRequest) {
  QQmlEngine engine;
  registerAppIcons(&engine);
  registerAppIcons(&engine);  // harmless twice
  auto* provider =
      dynamic_cast<QQuickImageProvider*>(engine.imageProvider(QStringLiteral("appicon")));
  ASSERT_TRUE(provider);
  const QString url =
      AppIcons::url(QStringLiteral("org.example.Nowhere"), QStringLiteral("Zed & co?"));
  // The display name travels as a query parameter with space, & and ? percent-encoded.
  EXPECT_EQ(url, QStringLiteral("image://appicon/org.example.Nowhere?name=Zed%20%26%20co%3F"));
  QSize size;
  const QImage monogram = provider->requestImage(url.mid(16), &size, QSize(30, 30));
  EXPECT_EQ(size, QSize(30, 30));
  EXPECT_EQ(monogram, [&] {
    // The provider takes the requested size as pixels. A 30-pixel answer equals the 15-point
    // monogram with its device pixel ratio reset to 1.
    QImage expected = AppIcons::monogram(QStringLiteral("Zed & co?"), 15);
    expected.setDevicePixelRatio(1);
    return expected;
  }());
  const QImage none = provider->requestImage(QStringLiteral("org.example.Nowhere?installed=1"),
                                             &size, QSize(30, 30));
  // installed=1 asks for the installed icon only, so a missing one yields a null image rather than
  // a monogram.
  EXPECT_TRUE(none.isNull());
  const QImage clipped =
      provider->requestImage(QStringLiteral("app.tovi.Tovi?radius=0.5"), &size, QSize(40, 40));
  ASSERT_EQ(clipped.size(), QSize(40, 40));
  // radius=0.5 rounds the corners by half the side, so (3, 3) falls outside a circle of 40 pixels
  // and the centre stays opaque.
  EXPECT_EQ(clipped.pixelColor(3, 3).alpha(), 0);  // a circle now
  EXPECT_EQ(clipped.pixelColor(20, 20).alpha(), 255);
}

}  // namespace
}  // namespace tovi::ui

int main(int argc, char** argv) {
  // Set before the QGuiApplication is made, since the platform plugin is chosen when it is
  // constructed. Tests then need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Monograms draw text, so the staged fonts are registered before any test renders one.
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
