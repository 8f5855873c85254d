/*
 * Builds and drives the settings window: the constructor makes the SettingsModel and, when an
 * About model with an update model is given, listens for that update model's reveal requests. The
 * QML window is created lazily on the first open() from qmlUrl, with the model and this host as
 * initial properties; if creation fails, open() stops there and the next open() tries again. Any
 * hiding of the window tells the model to close, while open() positions, shows and activates the
 * window and then tells the model to show. SettingsStyle hands fixed text styles and layout
 * measures to the QML.
 */
#include "tovi/ui/settings_view/settings_window.h"

#include <QtGui/QCursor>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/updates/software_update_model.h"

namespace tovi::ui {

namespace {

// Each role becomes a map the QML reads as size, weight and tracking, with tracking 0 unless
// given.
QVariantMap textStyle(double size, int weight, double tracking = 0) {
  return {{QStringLiteral("size"), size},
          {QStringLiteral("weight"), weight},
          {QStringLiteral("tracking"), tracking}};
}

}  // namespace

SettingsWindow::SettingsWindow(std::shared_ptr<model::MemoryService> service,
                               std::shared_ptr<model::AgentClientService> agents,
                               SettingsDesktop& desktop, asio::any_io_executor mainThread,
                               runtime::Clock& clock, AboutModel* about, ShortcutsModel* shortcuts,
                               SettingsIdentity identity, QObject* parent)
    : QObject(parent), about_(about), shortcuts_(shortcuts) {
  // The model always starts on the General section.
  model_ = std::make_unique<SettingsModel>(std::move(service), std::move(agents), desktop,
                                           std::move(mainThread), clock, SettingsSection::general,
                                           false, std::move(identity));
  // Only connected when both the About model and its update model exist; otherwise reveal requests
  // are never seen.
  if (about_ && about_->updates()) {
    connect(about_->updates(), &SoftwareUpdateModel::revealRequestedChanged, this,
            &SettingsWindow::revealAboutIfRequested);
  }
}

// window_ comes from the component with no parent, so it is deleted here; the destructor body runs
// before the members are destroyed, so the window goes before engine_.
SettingsWindow::~SettingsWindow() {
  delete window_;
  window_ = nullptr;
}

QVariantMap SettingsStyle::type() {
  return {{QStringLiteral("body"), textStyle(13, QFont::Normal)},
          {QStringLiteral("bodyMedium"), textStyle(13, QFont::Medium)},
          {QStringLiteral("caption"), textStyle(12, QFont::Normal)},
          {QStringLiteral("headline"), textStyle(15, QFont::DemiBold, -0.15)},
          {QStringLiteral("panelTitle"), textStyle(20, QFont::DemiBold, -0.4)}};
}

QVariantMap SettingsStyle::metrics() {
  using namespace look::SettingsLayout;
  return {{QStringLiteral("minimumWidth"), minimumWidth},
          {QStringLiteral("minimumHeight"), minimumHeight},
          {QStringLiteral("sidebarWidth"), sidebarIdealWidth},
          {QStringLiteral("sidebarIconSize"), sidebarIconSize},
          {QStringLiteral("appIconSize"), appIconSize},
          {QStringLiteral("storageBarHeight"), storageBarHeight},
          {QStringLiteral("storageSwatchSize"), storageSwatchSize},
          {QStringLiteral("confirmationWidth"), confirmationWidth},
          {QStringLiteral("confirmationIconSize"), confirmationIconSize}};
}

// The list follows the running platform's key bindings and may hold several sequences or none.
QVariantList SettingsWindow::closeKeys() {
  QVariantList keys;
  for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
    keys << key.toString(QKeySequence::PortableText);
  return keys;
}

void SettingsWindow::create() {
  engine_ = std::make_unique<QQmlEngine>();
  registerAppIcons(engine_.get());
  QQmlComponent component(engine_.get(), QUrl(QString::fromLatin1(qmlUrl)));
  // (Qt 6.4 crashes when a component that failed is asked for an object with properties.)
  QObject* root = !component.isReady()
                      ? nullptr
                      : component.createWithInitialProperties(
                            {{QStringLiteral("settings"), QVariant::fromValue(model_.get())},
                             {QStringLiteral("host"), QVariant::fromValue(this)}});
  // A root that is not a QQuickWindow is deleted and window_ stays null, so open() returns and the
  // next open() builds a new engine and tries again.
  window_ = qobject_cast<QQuickWindow*>(root);
  if (!window_) {
    qWarning("%s", qPrintable(component.errorString()));
    delete root;
    return;
  }
  // Catches every way the window becomes hidden (close(), the window manager, the QML) so the
  // model is told to close each time, which per the header saves a pending edit.
  connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
    if (!visible) model_->close();
  });
}

void SettingsWindow::open() {
  if (!window_) create();
  if (!window_) return;
  // A pending reveal is applied before showing, so the window opens on the About pane.
  revealAboutIfRequested();
  // Positioned only when hidden, so opening a visible window brings it forward without moving it;
  // for a 1280 by 800 area at 0,0 and a 900 by 600 window, the top-left lands at 190,100.
  if (!window_->isVisible()) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
      const QRect area = screen->availableGeometry();
      window_->setScreen(screen);
      window_->setPosition(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
  }
  window_->show();
  window_->raise();
  window_->requestActivate();
  model_->show();
}

void SettingsWindow::close() {
  if (window_) window_->close();
}

void SettingsWindow::setPasswordFieldsProtected(bool on) {
  // Setting the same value again emits nothing.
  if (on == passwordFieldsProtected_) return;
  passwordFieldsProtected_ = on;
  Q_EMIT passwordFieldsProtectedChanged();
}

bool SettingsWindow::isVisible() const { return window_ && window_->isVisible(); }

// The request is cleared after switching, so one request moves the section once and later section
// changes stay until a new request.
void SettingsWindow::revealAboutIfRequested() {
  SoftwareUpdateModel* updates = about_ ? about_->updates() : nullptr;
  if (!updates || !updates->revealRequested()) return;
  model_->setSection(SettingsSection::about);
  updates->setRevealRequested(false);
}

}  // namespace tovi::ui
