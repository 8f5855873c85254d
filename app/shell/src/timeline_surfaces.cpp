/*
 * Builds the overlay's QML screens and carries out desktop actions for them. ScreenSurfaces maps
 * each surface kind to a timeline, moment or search screen. It wires the overlay's callbacks into
 * that screen's own and returns the screen's item under host. prepare compiles the three QML files
 * ahead of time for the host's engine. SystemDesktopActions copies text and images, opens web
 * links and starts applications from their desktop entries.
 */
#include "tovi/shell/timeline_surfaces.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

#include "tovi/ui/moment_view/moment_screen.h"
#include "tovi/ui/search_view/search_screen.h"
#include "tovi/ui/timeline_view/timeline_screen.h"

namespace tovi::shell {
namespace {

// Apart from the compiled components it keeps no state; each create makes a new screen.
class ScreenSurfaces final : public OverlaySurfaces {
 public:
  ScreenSurfaces(std::shared_ptr<tovi::model::MemoryService> memory,
                 asio::any_io_executor mainThread, tovi::runtime::Clock& clock,
                 std::shared_ptr<tovi::ui::DesktopActions> desktop)
      : memory_(std::move(memory)),
        mainThread_(std::move(mainThread)),
        clock_(clock),
        desktop_(std::move(desktop)) {}

  // Moment and search surfaces are checked first; any other surface is treated as a timeline and
  // read with std::get<TimelineSurface>.
  QQuickItem* create(const OverlaySurface& surface, Callbacks callbacks,
                     QQuickItem* host) override {
    if (isMoment(surface)) return createMoment(std::get<MomentSurface>(surface), callbacks, host);
    if (isSearch(surface)) return createSearch(std::move(callbacks), host);
    tovi::ui::TimelineScreen::Callbacks screenCallbacks;
    screenCallbacks.close = callbacks.close;
    screenCallbacks.openMoment = callbacks.openMoment;
    // A hit of the search panel over the timeline opens its moment with the words to mark.
    screenCallbacks.openSearchResult = callbacks.openSearchResult;
    auto* screen =
        new tovi::ui::TimelineScreen(memory_, std::get<TimelineSurface>(surface).at, mainThread_,
                                     clock_, desktop_, std::move(screenCallbacks));
    QQuickItem* item = screen->createItem(qmlEngine(host), host);
    // A null item means creation failed; the screen is then deleted and null goes back to the
    // caller.
    if (!item) delete screen;
    return item;
  }

  void prepare(QQuickItem* host) override {
    // Compiled once for the engine and kept, so each later item of a screen reuses it.
    QQmlEngine* engine = qmlEngine(host);
    for (const char* url : {tovi::ui::TimelineScreen::qmlUrl, tovi::ui::MomentScreen::qmlUrl,
                            tovi::ui::SearchScreen::qmlUrl})
      components_.push_back(
          std::make_unique<QQmlComponent>(engine, QUrl(QString::fromLatin1(url))));
  }

  // Looks only at the view's direct children. Returns false when there is no timeline screen, and
  // otherwise whether search is shown after toggling.
  bool toggleTimelineSearch(QQuickItem* view) override {
    auto* screen =
        view->findChild<tovi::ui::TimelineScreen*>(QString(), Qt::FindDirectChildrenOnly);
    if (!screen) return false;
    screen->search()->toggle();
    return screen->search()->isPresented();
  }

 private:
  QQuickItem* createMoment(const MomentSurface& surface, const Callbacks& callbacks,
                           QQuickItem* host) {
    tovi::ui::MomentScreen::Callbacks screenCallbacks;
    screenCallbacks.close = callbacks.close;
    screenCallbacks.openTimeline = callbacks.openTimeline;
    // The moment screen reads the wall clock here, not clock_.
    auto* screen = new tovi::ui::MomentScreen(
        memory_, surface.moment, surface.terms, mainThread_, desktop_,
        [] { return QDateTime::currentDateTime(); }, std::move(screenCallbacks));
    QQuickItem* item = screen->createItem(qmlEngine(host), host);
    if (!item) delete screen;
    return item;
  }

  QQuickItem* createSearch(Callbacks callbacks, QQuickItem* host) {
    tovi::ui::SearchScreen::Callbacks screenCallbacks;
    screenCallbacks.close = callbacks.close;
    // Picking a result in the panel goes through the openSearchResult path, as it does in the
    // timeline's panel.
    screenCallbacks.openMoment = callbacks.openSearchResult;
    // The panel opens with an empty query.
    auto* screen = new tovi::ui::SearchScreen(memory_, QString(), tovi::ui::SearchSurface::panel,
                                              mainThread_, clock_, std::move(screenCallbacks));
    QQuickItem* item = screen->createItem(qmlEngine(host), host);
    if (!item) delete screen;
    return item;
  }

  std::shared_ptr<tovi::model::MemoryService> memory_;
  asio::any_io_executor mainThread_;
  tovi::runtime::Clock& clock_;
  std::shared_ptr<tovi::ui::DesktopActions> desktop_;
  // Holds the components compiled in prepare for as long as this object lives.
  std::vector<std::unique_ptr<QQmlComponent>> components_;
};

}  // namespace

std::unique_ptr<OverlaySurfaces> screenSurfaces(std::shared_ptr<tovi::model::MemoryService> memory,
                                                asio::any_io_executor mainThread,
                                                tovi::runtime::Clock& clock,
                                                std::shared_ptr<tovi::ui::DesktopActions> desktop) {
  return std::make_unique<ScreenSurfaces>(std::move(memory), std::move(mainThread), clock,
                                          std::move(desktop));
}

void SystemDesktopActions::copyText(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
}

void SystemDesktopActions::copyImage(const tovi::model::MemoryImage& image) {
  if (image.isNull()) return;
  // The view borrows image.pixels without copying and reads them as 32-bit RGB rows of
  // bytesPerLine.
  const QImage view(reinterpret_cast<const uchar*>(image.pixels.constData()), image.width,
                    image.height, image.bytesPerLine, QImage::Format_RGB32);
  // copy() gives the clipboard its own pixels, independent of image's buffer.
  QGuiApplication::clipboard()->setImage(view.copy());
}

void SystemDesktopActions::openUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // Any other scheme, file included, is dropped silently.
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
  QDesktopServices::openUrl(url);
}

QStringList SystemDesktopActions::execArguments(const QString& execLine) {
  QStringList out;
  // For example, "app --rate=50%% %U" gives app and --rate=50%, and a lone %% becomes %.
  for (const QString& arg : QProcess::splitCommand(execLine)) {
    // Field codes (%f, %U, ...) stand for files and addresses we never pass; %% is a percent.
    if (arg.size() == 2 && arg.startsWith(QLatin1Char('%')) && arg != QLatin1String("%%")) continue;
    QString kept = arg;
    kept.replace(QLatin1String("%%"), QLatin1String("%"));
    out << kept;
  }
  return out;
}

void SystemDesktopActions::launchApplication(const QString& desktopEntryId) {
  // An id with a slash is refused, so only a file name is looked up in the application folders.
  if (desktopEntryId.isEmpty() || desktopEntryId.contains(QLatin1Char('/'))) return;
  const QString name = desktopEntryId.endsWith(QLatin1String(".desktop"))
                           ? desktopEntryId
                           : desktopEntryId + QLatin1String(".desktop");
  // locate returns the first match across the application folders, or an empty string.
  const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QTextStream in(&file);
  bool inEntry = false;
  QString exec;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    // A group header turns reading on only for [Desktop Entry]; Exec keys in other groups, such as
    // actions, are skipped.
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (inEntry && line.startsWith(QLatin1String("Exec="))) {
      exec = line.mid(5);
      break;
    }
  }
  QStringList args = execArguments(exec);
  // With no entry, no Exec key or only field codes, nothing is launched.
  if (args.isEmpty()) return;
  const QString program = args.takeFirst();
  // The program starts detached without a shell, using the split arguments.
  QProcess::startDetached(program, args);
}

}  // namespace tovi::shell
