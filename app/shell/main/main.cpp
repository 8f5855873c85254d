// tovi-app: the Tovi application.
#include <QtWidgets/QApplication>

#include "tovi/ui/look/desktop_motion.h"
#include "tovi/ui/look/typography.h"

#include "tovi/runtime/qt_executor.h"
#include "tovi/shell/app_delegate.h"

int main(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("Tovi"));
  QApplication::setOrganizationName(QStringLiteral("Tovi"));
  QApplication::setDesktopFileName(QStringLiteral("app.tovi.Tovi"));
  QApplication app(argc, argv);
  // Screens move less when the desktop asks for less motion.
  tovi::ui::look::followDesktopMotion();
  // Closing the Activity, Settings or first-run window never quits.
  app.setQuitOnLastWindowClosed(false);
  tovi::runtime::QtContext mainThread;
  tovi::shell::AppDelegate delegate(mainThread);
  // The interface typeface, before any screen loads (the launch only starts them): Contents/bin ->
  // Contents/Resources/fonts. A second copy, which only hands over to the first, needs none.
  if (delegate.launch())
    tovi::ui::look::Typography::registerFonts(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../Resources/fonts"));
  return app.exec();
}
