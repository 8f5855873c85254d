// A small window that shows the moment screen on the fixture frame, for tests on a real X
// desktop: the memory answers at once, the clipboard is the desktop's. Once the picture is in,
// it writes where the test should drag (two points of the picture, in screen pixels) to the file
// named by its one argument.
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <memory>

#include "fixture_frame.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/runtime/qt_executor.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/moment_view/moment_items.h"
#include "tovi/ui/moment_view/moment_screen.h"

namespace {

using namespace tovi;

class Clipboard final : public ui::DesktopActions {
 public:
  void copyText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
  void copyImage(const model::MemoryImage&) override {}
  void openUrl(const QUrl&) override {}
  void launchApplication(const QString&) override {}
};

QDateTime at(int h, int mi, int s = 0) {
  return QDateTime(QDate(2025, 3, 12), QTime(h, mi, s), QTimeZone::systemTimeZone());
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) return 2;
  const QString pointsFile = QString::fromLocal8Bit(argv[1]);
  ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  runtime::QtContext mainThread;
  auto memory = std::make_shared<model::testing::FakeMemoryService>();
  const model::Moment moment{41, at(14, 30), model::AppRef("firefox-esr", "Firefox ESR"),
                             QStringLiteral("Harbour survey"),
                             QUrl(QStringLiteral("https://notes.example.org/harbour"))};
  model::MomentDetail detail;
  detail.moment = moment;
  detail.lines = ui::fixture::lines();
  detail.visitsToday = 2;

  // Every request is answered as soon as it is made.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (std::size_t i = 0; i < memory->momentCalls.count(); ++i)
      if (memory->momentCalls.isPending(i)) memory->momentCalls.resolve(i, detail);
    for (std::size_t i = 0; i < memory->imageCalls.count(); ++i)
      if (memory->imageCalls.isPending(i))
        memory->imageCalls.resolve(i, ui::fixture::memoryImage());
  });
  answer.start(20);

  QQuickView view;
  view.setFlags(Qt::Window | Qt::FramelessWindowHint);
  view.setColor(QColor(14, 14, 15));
  auto* host = new QQuickItem();
  view.setContent(QUrl(), nullptr, host);
  view.setGeometry(0, 0, 1280, 760);
  host->setSize(QSizeF(1280, 760));
  auto* screen = new ui::MomentScreen(
      memory, moment, {}, mainThread.get_executor(), std::make_shared<Clipboard>(),
      [] { return at(15, 0); }, ui::MomentScreen::Callbacks{[&app] { app.quit(); }, {}});
  QQuickItem* item = screen->createItem(view.engine(), host);
  if (!item) return 1;
  item->setParentItem(host);
  item->setParent(host);
  item->setSize(QSizeF(1280, 760));
  view.show();

  // Once the picture is shown: from just left of "lower" in the left column to the middle of "wall
  // were counted" in the right one.
  QTimer waitForPicture;
  QObject::connect(&waitForPicture, &QTimer::timeout, [&] {
    auto* picture = item->findChild<ui::MomentPicture*>(QStringLiteral("momentPicture"));
    if (!picture || !screen->hasPicture() || !screen->hasDetail() || !view.isExposed()) return;
    waitForPicture.stop();
    const QRectF fitted = picture->fitted();
    auto global = [&](double px, double py) {
      const QPointF local(fitted.x() + px / ui::fixture::frameWidth * fitted.width(),
                          fitted.y() + py / ui::fixture::frameHeight * fitted.height());
      return view.mapToGlobal(picture->mapToScene(local).toPoint());
    };
    const QPoint from = global(100, 275), to = global(1000, 235);
    QFile out(pointsFile);
    if (out.open(QIODevice::WriteOnly))
      out.write(QStringLiteral("%1 %2 %3 %4\n")
                    .arg(from.x())
                    .arg(from.y())
                    .arg(to.x())
                    .arg(to.y())
                    .toUtf8());
  });
  waitForPicture.start(50);
  return app.exec();
}
