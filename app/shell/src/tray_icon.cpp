/*
 * Shows the app's system tray icon and menu and keeps both in step with the delegate's recorder
 * status, problems and environment. The icon is redrawn at several sizes from the product mark. It
 * is dimmed when recording is paused, waiting on permission or stopped by a problem, and carries a
 * dot whenever a problem exists. Menu entries call the delegate or the activity surfaces, and a
 * click on the icon toggles the panel. The icon is shown once a tray is available, or anyway after
 * about ten seconds of polling.
 */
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
#include <algorithm>

#include "tovi/log/log.h"
#include "tovi/model/recorder_status.h"
#include "tovi/shell/activity_surfaces.h"
#include "tovi/shell/app_delegate.h"
#include "tovi/ui/look/tovi_mark.h"

namespace tovi::shell {
namespace {

const tovi::log::Category kLog{"MenuBarIcon"};
constexpr int kTrayWaitStepMs = 500;
// Polls every 500 ms up to 20 times, about 10 s in all.
constexpr int kTrayWaitSteps = 20;

// The product mark, filled light and outlined dark, so it reads on light and dark panels alike;
// a problem adds a coral dot at the lower right.
QPixmap markPixmap(int size, double opacity, bool problem) {
  QPixmap mark(size, size);
  mark.fill(Qt::transparent);
  {
    QPainter m(&mark);
    m.setRenderHint(QPainter::Antialiasing);
    // Inset and outline widths scale with size: at 18 px the inset is 1 and the pen 1.5, and at 36
    // px they are 2 and 3.
    const double inset = std::max(1.0, size / 18.0);
    const QPainterPath path =
        tovi::ui::look::ToviMark().path(QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    QPen outline(QColor(20, 20, 20, 220), std::max(1.5, size / 12.0));
    outline.setJoinStyle(Qt::RoundJoin);
    m.strokePath(path, outline);
    // Filling after stroking covers the inner half of the outline, leaving a dark rim outside the
    // light shape.
    m.fillPath(path, QColor(240, 240, 240));
  }
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity);  // the whole mark at once, so a dimmed one is evenly half as strong
  p.drawPixmap(0, 0, mark);
  if (problem) {
    p.setOpacity(1.0);
    const double r = size * 0.2;
    p.setPen(QPen(QColor(20, 20, 20, 220), std::max(1.0, size / 18.0)));
    p.setBrush(QColor(239, 122, 104));
    // The dot's radius is a fifth of size; at 24 px r is 4.8 and the centre sits at 18.7, 18.7.
    p.drawEllipse(QPointF(size - r - 0.5, size - r - 0.5), r, r);
  }
  return pixmap;
}

}  // namespace

double TrayIcon::opacityFor(const tovi::model::RecorderStatus& status,
                            const std::optional<ProblemLine>& problem) {
  using Kind = tovi::model::RecorderStatus::Kind;
  // Being paused, waiting on permission or having a problem that stops recording halves the
  // opacity; a recorder with a minor problem stays at full opacity.
  const bool dimmed = status.kind() == Kind::paused || status.kind() == Kind::needsPermission ||
                      (problem && problem->stopsRecording);
  return dimmed ? 0.5 : 1.0;
}

QIcon TrayIcon::iconFor(const tovi::model::RecorderStatus& status,
                        const std::optional<ProblemLine>& problem) {
  QIcon icon;
  // Each size is drawn on its own pixel grid, and the tray picks the nearest.
  for (int size : {18, 22, 24, 32, 36, 48})
    icon.addPixmap(markPixmap(size, opacityFor(status, problem), problem.has_value()));
  return icon;
}

TrayIcon::TrayIcon(AppDelegate& delegate, QObject* parent) : QObject(parent), delegate_(delegate) {
  menu_ = std::make_unique<QMenu>();
  // Trays that only show this menu (no click reaches the icon) still reach the panel.
  problemAction_ = menu_->addAction(QString());
  problemAction_->setVisible(false);
  auto* panel = menu_->addAction(QStringLiteral("Show panel"));
  menu_->addSeparator();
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
  // The activity surfaces get a callback that opens settings through the delegate.
  surfaces_ = new ActivitySurfaces(delegate_, {[this] { delegate_.openSettings(); }}, this);
  connect(activity, &QAction::triggered, surfaces_, &ActivitySurfaces::openActivity);
  connect(panel, &QAction::triggered, this, [this] {
    const QRect icon = tray_->geometry();
    // tray_ is created below, but this lambda runs only when the action fires, after construction.
    surfaces_->showPanel(icon.isValid() && !icon.isEmpty() ? std::optional<QRect>(icon)
                                                           : std::nullopt);
  });
  connect(problemAction_, &QAction::triggered, &delegate_, &AppDelegate::fixProblem);
  connect(settings, &QAction::triggered, &delegate_, &AppDelegate::openSettings);
  connect(quit, &QAction::triggered, &delegate_, &AppDelegate::requestQuit);
  connect(pauseAction_, &QAction::triggered, &delegate_, &AppDelegate::pauseForAnHour);
  connect(resumeAction_, &QAction::triggered, &delegate_, &AppDelegate::resumeRecording);

  tray_ = new QSystemTrayIcon(this);
  tray_->setToolTip(QStringLiteral("Tovi"));
  tray_->setContextMenu(menu_.get());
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
  connect(&delegate_, &AppDelegate::problemsChanged, this, &TrayIcon::refresh);
  connect(&delegate_, &AppDelegate::environmentChanged, this, &TrayIcon::refresh);
  // Refreshed before showing, so the first visible icon already matches the status.
  refresh();
  showWhenTrayAvailable();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::hide() {
  // Stops any pending wait so the timer cannot show the icon again.
  if (waitForTray_) waitForTray_->stop();
  tray_->hide();
}

// Shows the icon now if a tray exists, or else starts polling for one.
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
      // After the 20th failed poll the icon is shown anyway.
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
  // With no problems object there is no problem line.
  const auto problem =
      delegate_.problems() ? delegate_.problems()->line() : std::optional<ProblemLine>();
  tray_->setIcon(iconFor(status, problem));
  tray_->setToolTip(problem ? QStringLiteral("Tovi: ") + problem->text : QStringLiteral("Tovi"));
  problemAction_->setVisible(problem.has_value());
  // For example, "The disk is almost full — Storage Settings"; rows without an action show the
  // text alone.
  if (problem)
    problemAction_->setText(problem->action.isEmpty()
                                ? problem->text
                                : problem->text + QStringLiteral(" — ") + problem->action);
  // Paused and stopped offer Resume; every other state offers Pause.
  const bool resumable = status.kind() == Kind::paused || status.kind() == Kind::stopped;
  pauseAction_->setVisible(!resumable);
  resumeAction_->setVisible(resumable);
  const bool ready = delegate_.environment() != nullptr;
  // Until an environment exists, every entry except the Ctrl+Q one (Quit) is disabled.
  for (auto* action : menu_->actions())
    if (!action->shortcut().matches(QKeySequence(QStringLiteral("Ctrl+Q"))))
      action->setEnabled(ready);
  // The problem entry also stays disabled for problems with no fix.
  problemAction_->setEnabled(ready && problem && problem->fix != ProblemLine::Fix::none);
}

}  // namespace tovi::shell
