#pragma once
// The two top-level windows: the activity window (one of it, centred on the screen under the
// pointer when it opens) and the tray panel (a frameless popup at the tray icon, or at the
// pointer when the tray gives no geometry, that closes when it loses focus).
#include <QtCore/QObject>
#include <QtCore/QRect>

#include <memory>
#include <optional>

#include "tovi/ui/activity_view/activity_screen.h"
#include "tovi/ui/activity_view/menu_bar_panel.h"

class QQuickView;

namespace tovi::ui {

class ActivityWindow : public QObject {
  Q_OBJECT

 public:
  static constexpr int widthPoints = 900;
  static constexpr int heightPoints = 700;

  explicit ActivityWindow(std::unique_ptr<ActivityScreen> screen, QObject* parent = nullptr);
  ~ActivityWindow() override;

  ActivityScreen& screen() { return *screen_; }
  QQuickView* view() const { return view_.get(); }
  // Shows the window (centred on the pointer's screen when it was hidden), raises it and shows
  // the current period when the window is opened on a new one.
  void present();

 private:
  std::unique_ptr<ActivityScreen> screen_;
  std::unique_ptr<QQuickView> view_;
};

class MenuBarWindow : public QObject {
  Q_OBJECT

 public:
  explicit MenuBarWindow(std::unique_ptr<MenuBarPanel> panel, QObject* parent = nullptr);
  ~MenuBarWindow() override;

  MenuBarPanel& panel() { return *panel_; }
  QQuickView* view() const { return view_.get(); }
  bool isShown() const;
  // Opens the panel at the tray icon (or the pointer), focused, and fetches today's figures.
  void popup(const std::optional<QRect>& icon);
  void dismiss();

 private:
  void fitHeight();

  std::unique_ptr<MenuBarPanel> panel_;
  std::unique_ptr<QQuickView> view_;
  bool hadFocus_ = false;
};

}  // namespace tovi::ui
