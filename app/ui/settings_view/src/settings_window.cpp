#include "tovi/ui/settings_view/settings_window.h"

#include <QtCore/QFile>
#include <QtGui/QCursor>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/theme.h"
#include "tovi/ui/updates/software_update_model.h"

namespace tovi::ui {

namespace {

QVariantMap textStyle(double size, int weight, double tracking = 0) {
  return {{QStringLiteral("size"), size},
          {QStringLiteral("weight"), weight},
          {QStringLiteral("tracking"), tracking}};
}

QString sourceIfPresent(const char* url) {
  const QString u = QString::fromLatin1(url);
  return QFile::exists(u.mid(3)) ? u : QString();  // "qrc:/x" is ":/x" to QFile
}

}  // namespace

SettingsWindow::SettingsWindow(std::shared_ptr<model::MemoryService> service,
                               std::shared_ptr<model::AgentClientService> agents,
                               SettingsDesktop& desktop, asio::any_io_executor mainThread,
                               runtime::Clock& clock, SoftwareUpdateModel* updates,
                               QObject* shortcuts, SettingsIdentity identity, QObject* parent)
    : QObject(parent), updates_(updates), shortcuts_(shortcuts) {
  model_ = std::make_unique<SettingsModel>(std::move(service), std::move(agents), desktop,
                                           std::move(mainThread), clock, SettingsSection::general,
                                           false, std::move(identity));
  if (updates_) {
    connect(updates_, &SoftwareUpdateModel::revealRequestedChanged, this,
            &SettingsWindow::revealAboutIfRequested);
  }
}

SettingsWindow::~SettingsWindow() {
  delete window_;
  window_ = nullptr;
}

QVariantMap SettingsWindow::style() const {
  using namespace look::SettingsLayout;
  return {{QStringLiteral("body"), textStyle(13, QFont::Normal)},
          {QStringLiteral("bodyMedium"), textStyle(13, QFont::Medium)},
          {QStringLiteral("caption"), textStyle(12, QFont::Normal)},
          {QStringLiteral("headline"), textStyle(15, QFont::DemiBold, -0.15)},
          {QStringLiteral("panelTitle"), textStyle(20, QFont::DemiBold, -0.4)},
          {QStringLiteral("minimumWidth"), minimumWidth},
          {QStringLiteral("minimumHeight"), minimumHeight},
          {QStringLiteral("sidebarWidth"), sidebarIdealWidth},
          {QStringLiteral("sidebarIconSize"), sidebarIconSize},
          {QStringLiteral("appIconSize"), appIconSize},
          {QStringLiteral("storageBarHeight"), storageBarHeight},
          {QStringLiteral("storageSwatchSize"), storageSwatchSize},
          {QStringLiteral("confirmationWidth"), confirmationWidth},
          {QStringLiteral("confirmationIconSize"), confirmationIconSize}};
}

QString SettingsWindow::shortcutsSource() { return sourceIfPresent(shortcutsPaneUrl); }
QString SettingsWindow::aboutSource() { return sourceIfPresent(aboutPaneUrl); }

void SettingsWindow::create() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    look::Theme::registerType();
  }
  engine_ = std::make_unique<QQmlEngine>();
  registerAppIcons(engine_.get());
  auto* context = engine_->rootContext();
  context->setContextProperty(QStringLiteral("settingsModel"), model_.get());
  context->setContextProperty(QStringLiteral("settingsHost"), this);
  context->setContextProperty(QStringLiteral("softwareUpdates"), updates_);
  context->setContextProperty(QStringLiteral("shortcutsModel"), shortcuts_);
  QQmlComponent component(engine_.get(),
                          QUrl(QStringLiteral("qrc:/tovi/settings/qml/SettingsWindow.qml")));
  QObject* root = component.create(context);
  window_ = qobject_cast<QQuickWindow*>(root);
  if (!window_) {
    qWarning("%s", qPrintable(component.errorString()));
    delete root;
    return;
  }
  connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
    if (!visible) model_->close();
  });
}

void SettingsWindow::open() {
  if (!window_) create();
  if (!window_) return;
  revealAboutIfRequested();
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
  if (on == passwordFieldsProtected_) return;
  passwordFieldsProtected_ = on;
  Q_EMIT passwordFieldsProtectedChanged();
}

bool SettingsWindow::isVisible() const { return window_ && window_->isVisible(); }

void SettingsWindow::revealAboutIfRequested() {
  if (!updates_ || !updates_->revealRequested()) return;
  model_->setSection(SettingsSection::about);
  updates_->setRevealRequested(false);
}

}  // namespace tovi::ui
