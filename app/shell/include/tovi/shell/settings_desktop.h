#pragma once
// What the settings window asks of the desktop, on X11 and the session bus: the applications
// of the taskbar's windows (_NET_CLIENT_LIST), the file manager (FileManager1.ShowItems, asked
// without waiting for its answer; the folder opened when none answers) and the clipboard.
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>

#include <functional>
#include <memory>

#include "tovi/ui/settings/settings_model.h"

namespace tovi::x11 {
class Display;
}

namespace tovi::shell {

class SystemSettingsDesktop final : public tovi::ui::SettingsDesktop {
 public:
  // The session bus, and the desktop's way of opening a folder.
  explicit SystemSettingsDesktop(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 std::function<bool(const QUrl&)> open = nullptr);
  ~SystemSettingsDesktop() override;

  // Normal windows (no _NET_WM_WINDOW_TYPE, or _NET_WM_WINDOW_TYPE_NORMAL) that are not
  // _NET_WM_STATE_SKIP_TASKBAR, in the window manager's order; empty without an X display.
  std::vector<tovi::ui::RunningApplication> runningApplications() override;
  void showItem(const QString& path) override;
  void openFolder(const QString& path) override;
  void copyText(const QString& text) override;

 private:
  std::shared_ptr<tovi::x11::Display> display_;
  QDBusConnection bus_;
  std::function<bool(const QUrl&)> open_;
  // Holds the answers still awaited; they go with it.
  std::unique_ptr<QObject> pending_ = std::make_unique<QObject>();
};

}  // namespace tovi::shell
