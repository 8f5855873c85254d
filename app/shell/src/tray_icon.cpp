#include "tovi/shell/tray_icon.h"

#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "tovi/log/log.h"
#include "tovi/model/recorder_status.h"
#include "tovi/shell/activity_surfaces.h"
#include "tovi/shell/app_delegate.h"

namespace tovi::shell {
namespace {

const tovi::log::Category kLog{"MenuBarIcon"};
constexpr int kTrayWaitStepMs = 500;
constexpr int kTrayWaitSteps = 20;

QPixmap markPixmap(int size, double opacity) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity);
  const double unit = size / 18.0;
  QPen pen(QColor(230, 230, 230), 2.4 * unit);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawArc(QRectF(3 * unit, 3 * unit, 12 * unit, 12 * unit), 120 * 16, 300 * 16);
  p.drawLine(QPointF(9 * unit, 2.5 * unit), QPointF(9 * unit, 9 * unit));
  return pixmap;
}

}  // namespace

double TrayIcon::opacityFor(const tovi::model::RecorderStatus& status) {
  using Kind = tovi::model::RecorderStatus::Kind;
  return (status.kind() == Kind::paused || status.kind() == Kind::needsPermission) ? 0.5 : 1.0;
}

QIcon TrayIcon::iconFor(const tovi::model::RecorderStatus& status) {
  QIcon icon;
  for (int size : {18, 22, 24, 32, 36, 48}) icon.addPixmap(markPixmap(size, opacityFor(status)));
  return icon;
}

TrayIcon::TrayIcon(AppDelegate& delegate, QObject* parent) : QObject(parent), delegate_(delegate) {
  menu_ = new QMenu();
  auto* timeline = menu_->addAction(QStringLiteral("Open Timeline"));
  auto* search = menu_->addAction(QStringLiteral("Search"));
  auto* activity = menu_->addAction(QStringLiteral("Activity"));
  pauseAction_ = menu_->addAction(QStringLiteral("Pause for an Hour"));
  resumeAction_ = menu_->addAction(QStringLiteral("Resume Recording"));
  menu_->addSeparator();
  auto* settings = menu_->addAction(QStringLiteral("Settings…"));
  settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  auto* quit = menu_->addAction(QStringLiteral("Quit Tovi"));
  quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));

  connect(timeline, &QAction::triggered, &delegate_, &AppDelegate::openTimeline);
  connect(search, &QAction::triggered, &delegate_, &AppDelegate::openSearch);
  surfaces_ = new ActivitySurfaces(delegate_, {[this] { delegate_.openSettings(); }}, this);
  connect(activity, &QAction::triggered, surfaces_, &ActivitySurfaces::openActivity);
  connect(settings, &QAction::triggered, &delegate_, &AppDelegate::openSettings);
  connect(quit, &QAction::triggered, &delegate_, &AppDelegate::requestQuit);
  connect(pauseAction_, &QAction::triggered, &delegate_, &AppDelegate::pauseForAnHour);
  connect(resumeAction_, &QAction::triggered, &delegate_, &AppDelegate::resumeRecording);

  tray_ = new QSystemTrayIcon(this);
  tray_->setToolTip(QStringLiteral("Tovi"));
  tray_->setContextMenu(menu_);
  connect(tray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // The panel at the icon; trays that give no geometry get it at the pointer.
            if (reason == QSystemTrayIcon::Trigger) {
              const QRect icon = tray_->geometry();
              surfaces_->togglePanel(icon.isValid() && !icon.isEmpty() ? std::optional<QRect>(icon)
                                                                       : std::nullopt);
            }
          });
  connect(&delegate_, &AppDelegate::recorderStatusChanged, this, &TrayIcon::refresh);
  connect(&delegate_, &AppDelegate::environmentChanged, this, &TrayIcon::refresh);
  refresh();
  showWhenTrayAvailable();
}

TrayIcon::~TrayIcon() { delete menu_; }

void TrayIcon::hide() {
  if (waitForTray_) waitForTray_->stop();
  tray_->hide();
}

void TrayIcon::showWhenTrayAvailable() {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_->show();
    kLog.notice("Tray icon shown");
    return;
  }
  waitForTray_ = new QTimer(this);
  waitForTray_->setInterval(kTrayWaitStepMs);
  connect(waitForTray_, &QTimer::timeout, this, [this] {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
      waitForTray_->stop();
      tray_->show();
      kLog.notice("Tray icon shown");
    } else if (++waited_ >= kTrayWaitSteps) {
      waitForTray_->stop();
      // Some trays register late or not at all; the icon is still offered to them.
      tray_->show();
      kLog.notice("No system tray answered; the icon waits for one");
    }
  });
  waitForTray_->start();
}

void TrayIcon::refresh() {
  using Kind = tovi::model::RecorderStatus::Kind;
  const auto& status = delegate_.recorderStatus();
  tray_->setIcon(iconFor(status));
  const bool resumable = status.kind() == Kind::paused || status.kind() == Kind::stopped;
  pauseAction_->setVisible(!resumable);
  resumeAction_->setVisible(resumable);
  const bool ready = delegate_.environment() != nullptr;
  for (auto* action : menu_->actions())
    if (!action->shortcut().matches(QKeySequence(QStringLiteral("Ctrl+Q"))))
      action->setEnabled(ready);
}

}  // namespace tovi::shell
