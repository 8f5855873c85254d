/*
 * Puts the activity screen and the tray panel each in a QQuickView that the window owns, along
 * with its bridge object. Each window builds its QML item through the bridge and makes it the
 * view's content. The activity window is a resizable window, centred on the pointer's screen when
 * first shown. The tray window is a frameless, always-on-top tool window sized to its content,
 * placed by panelPosition and hidden like a menu once it loses activation.
 */
#include "tovi/ui/activity_view/activity_windows.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/palette.h"

namespace tovi::ui {

ActivityWindow::ActivityWindow(std::unique_ptr<ActivityScreen> screen, QObject* parent)
    : QObject(parent), screen_(std::move(screen)), view_(std::make_unique<QQuickView>()) {
  view_->setTitle(QStringLiteral("Activity"));
  view_->setColor(look::Palette::toviGround());
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->setMinimumSize(QSize(720, 640));
  view_->resize(widthPoints, heightPoints);
  registerAppIcons(view_->engine());
  auto* item = screen_->createItem(view_->engine());
  if (item) view_->setContent(QUrl(), nullptr, item);
}

ActivityWindow::~ActivityWindow() { view_.reset(); }

void ActivityWindow::present() {
  // Only a hidden window is recentred; one already shown stays where it is. For a 1920×1080 area
  // at the origin and an 800×700 view, the position is (960,540) − (400,350) = (560,190).
  if (!view_->isVisible()) {
    if (QScreen* under = QGuiApplication::screenAt(QCursor::pos())) {
      const QRect area = under->availableGeometry();
      view_->setScreen(under);
      view_->setPosition(area.center() - QPoint(view_->width() / 2, view_->height() / 2));
    }
  }
  view_->show();
  view_->raise();
  view_->requestActivate();
  screen_->appear();
}

MenuBarWindow::MenuBarWindow(std::unique_ptr<MenuBarPanel> panel, QObject* parent)
    : QObject(parent), panel_(std::move(panel)), view_(std::make_unique<QQuickView>()) {
  view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  view_->setTitle(QStringLiteral("Tovi"));
  view_->setColor(look::Palette::toviGround());
  view_->setResizeMode(QQuickView::SizeViewToRootObject);
  registerAppIcons(view_->engine());
  auto* item = panel_->createItem(view_->engine());
  if (item) {
    view_->setContent(QUrl(), nullptr, item);
    connect(item, &QQuickItem::heightChanged, this, &MenuBarWindow::fitHeight);
  }
  // A click elsewhere takes the focus away: the panel closes like a menu.
  connect(view_.get(), &QWindow::activeChanged, this, [this] {
    // popup resets hadFocus_, so a deactivation before the panel was ever active is ignored. The
    // check runs before hadFocus_ is set, so the activation itself never dismisses.
    if (!view_->isActive() && view_->isVisible() && hadFocus_) dismiss();
    if (view_->isActive()) hadFocus_ = true;
  });
}

MenuBarWindow::~MenuBarWindow() { view_.reset(); }

bool MenuBarWindow::isShown() const { return view_->isVisible(); }

void MenuBarWindow::fitHeight() {
  if (auto* root = view_->rootObject())
    view_->resize(static_cast<int>(root->width()), static_cast<int>(root->height()));
}

void MenuBarWindow::popup(const std::optional<QRect>& icon) {
  panel_->appear();
  // appear can change the content, so the size is refitted before the position is computed from
  // it.
  fitHeight();
  const QPoint pointer = QCursor::pos();
  // The screen is the one under a valid icon rectangle, else the one under the pointer, else the
  // primary screen. With no screen at all the position is left unchanged.
  QScreen* under = QGuiApplication::screenAt(icon && icon->isValid() ? icon->center() : pointer);
  if (!under) under = QGuiApplication::primaryScreen();
  if (under) {
    view_->setScreen(under);
    view_->setPosition(panelPosition(icon, pointer, view_->size(), under->availableGeometry()));
  }
  hadFocus_ = false;
  view_->show();
  view_->raise();
  view_->requestActivate();
  // Gives the root keyboard focus so that arrow keys and Return reach the panel.
  if (auto* root = view_->rootObject()) root->forceActiveFocus();
}

void MenuBarWindow::dismiss() {
  hadFocus_ = false;
  view_->hide();
}

}  // namespace tovi::ui
