#pragma once
// Tovi's presence in the system tray: the product mark, dimmed while paused or without
// permission; a left click opens the panel, the context menu holds the same rows. The tray host can
// appear after Tovi at login, so the icon waits for it up to about 10 s.
#include <QtCore/QObject>
#include <QtGui/QIcon>

#include <memory>
#include <optional>

#include "tovi/shell/recording_problems.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace tovi::model {
class RecorderStatus;
}

namespace tovi::shell {

class AppDelegate;
class ActivitySurfaces;

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  TrayIcon(AppDelegate& delegate, QObject* parent = nullptr);
  ~TrayIcon() override;

  void hide();
  // The mark at the opacity the status asks for: 1 while recording or stopped, 0.5 while paused,
  // without permission, or kept from recording by a problem; a coral dot while any problem lasts.
  static QIcon iconFor(const tovi::model::RecorderStatus& status,
                       const std::optional<ProblemLine>& problem = std::nullopt);
  static double opacityFor(const tovi::model::RecorderStatus& status,
                           const std::optional<ProblemLine>& problem = std::nullopt);

 private:
  void showWhenTrayAvailable();
  void refresh();

  AppDelegate& delegate_;
  QSystemTrayIcon* tray_ = nullptr;
  std::unique_ptr<QMenu> menu_;
  QAction* problemAction_ = nullptr;
  QAction* pauseAction_ = nullptr;
  QAction* resumeAction_ = nullptr;
  QTimer* waitForTray_ = nullptr;
  int waited_ = 0;
  ActivitySurfaces* surfaces_ = nullptr;
};

}  // namespace tovi::shell
