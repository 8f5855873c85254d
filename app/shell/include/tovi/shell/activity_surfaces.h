#pragma once
// The activity window and the tray panel, built over the memory service once start-up opened it:
// the tray's left click opens (or closes) the panel at the icon, the "Activity" row opens the one
// activity window. Every panel action first closes the panel, then asks the shell.
#include <QtCore/QObject>
#include <QtCore/QRect>

#include <functional>
#include <memory>
#include <optional>

namespace tovi::ui {
class ActivityWindow;
class MenuBarWindow;
}  // namespace tovi::ui

namespace tovi::shell {

class AppDelegate;

class ActivitySurfaces : public QObject {
  Q_OBJECT

 public:
  // What the shell does for the rows it does not own here.
  struct Calls {
    std::function<void()> openSettings;
  };

  ActivitySurfaces(AppDelegate& delegate, Calls calls, QObject* parent = nullptr);
  ~ActivitySurfaces() override;

  // Nothing happens before the memory is open.
  void openActivity();
  void togglePanel(const std::optional<QRect>& icon);
  // Opens the panel (at the pointer without an icon), or leaves it open.
  void showPanel(const std::optional<QRect>& icon);
  void closePanel();

 private:
  bool ensurePanel();
  void refreshUpdateTitle();
  void refreshProblem();

  AppDelegate& delegate_;
  Calls calls_;
  std::unique_ptr<tovi::ui::ActivityWindow> activity_;
  std::unique_ptr<tovi::ui::MenuBarWindow> panel_;
};

}  // namespace tovi::shell
