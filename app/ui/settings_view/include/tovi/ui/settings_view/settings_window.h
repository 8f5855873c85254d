#pragma once
// The settings window: one top-level window holding the sidebar and the panes over one
// SettingsModel for the life of the process. Opening shows it centred on the screen under the
// pointer and reads the settings (again after a failed read); closing hides it and saves a
// pending edit at once. The Shortcuts and About panes are those of their own modules.
#include <QtQml/qqml.h>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <asio/any_io_executor.hpp>

#include <memory>

#include "tovi/ui/about/about_model.h"
#include "tovi/ui/settings/settings_model.h"
#include "tovi/ui/shortcuts/shortcuts_model.h"

class QQmlEngine;
class QQuickWindow;

namespace tovi::ui {

// The settings model, as the window's QML sees it.
struct SettingsModelForeign {
  Q_GADGET
  QML_FOREIGN(tovi::ui::SettingsModel)
  QML_NAMED_ELEMENT(SettingsModel)
  QML_UNCREATABLE("made by the settings window")
};

// The settings document and the panes' models, as the settings model hands them to the panes.
struct SettingsDocumentForeign {
  Q_GADGET
  QML_FOREIGN(tovi::ui::SettingsDocument)
  QML_ANONYMOUS
};
struct StoragePaneModelForeign {
  Q_GADGET
  QML_FOREIGN(tovi::ui::StoragePaneModel)
  QML_ANONYMOUS
};
struct PrivacyPaneModelForeign {
  Q_GADGET
  QML_FOREIGN(tovi::ui::PrivacyPaneModel)
  QML_ANONYMOUS
};
struct AgentsPaneModelForeign {
  Q_GADGET
  QML_FOREIGN(tovi::ui::AgentsPaneModel)
  QML_ANONYMOUS
};

// The window's text styles ({size, weight, tracking} by role) and measures, for its QML as the
// singleton SettingsStyle (SettingsStyle.type.body, SettingsStyle.metrics.sidebarWidth).
class SettingsStyle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariant type READ type CONSTANT)
  Q_PROPERTY(QVariant metrics READ metrics CONSTANT)

 public:
  using QObject::QObject;
  static QVariantMap type();
  static QVariantMap metrics();
};

class SettingsWindow : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SettingsHost)
  QML_UNCREATABLE("made by the shell")
  Q_PROPERTY(tovi::ui::AboutModel* about READ about CONSTANT)
  Q_PROPERTY(tovi::ui::ShortcutsModel* shortcuts READ shortcuts CONSTANT)
  Q_PROPERTY(QUrl aboutPane READ aboutPane CONSTANT)
  Q_PROPERTY(QUrl shortcutsPane READ shortcutsPane CONSTANT)
  Q_PROPERTY(bool passwordFieldsProtected READ passwordFieldsProtected NOTIFY
                 passwordFieldsProtectedChanged)
  // The platform's keys that close a window.
  Q_PROPERTY(QVariantList closeKeys READ closeKeys CONSTANT)

 public:
  // The window's QML, compiled into the module Tovi.Settings.
  static constexpr const char* qmlUrl =
      "qrc:/qt-project.org/imports/Tovi/Settings/SettingsWindow.qml";

  // `about` and `shortcuts` (either may be null) are the About and Shortcuts panes' models; a
  // request of the update model behind `about` to reveal the update status opens the About pane.
  SettingsWindow(std::shared_ptr<model::MemoryService> service,
                 std::shared_ptr<model::AgentClientService> agents, SettingsDesktop& desktop,
                 asio::any_io_executor mainThread, runtime::Clock& clock,
                 AboutModel* about = nullptr, ShortcutsModel* shortcuts = nullptr,
                 SettingsIdentity identity = SettingsIdentity(), QObject* parent = nullptr);
  ~SettingsWindow() override;

  // Shows the window (creating it the first time), brings it forward and loads the settings.
  void open();
  void close();
  bool isVisible() const;
  SettingsModel& model() { return *model_; }
  QQuickWindow* window() const { return window_; }
  QQmlEngine* engine() const { return engine_.get(); }

  AboutModel* about() const { return about_; }
  ShortcutsModel* shortcuts() const { return shortcuts_; }
  static QUrl aboutPane() { return QUrl(QString::fromLatin1(AboutModel::paneUrl)); }
  static QUrl shortcutsPane() { return QUrl(QString::fromLatin1(ShortcutsModel::paneUrl)); }
  static QVariantList closeKeys();
  // Whether password fields are recognised (the accessibility bus is on).
  bool passwordFieldsProtected() const { return passwordFieldsProtected_; }
  void setPasswordFieldsProtected(bool on);

 Q_SIGNALS:
  void passwordFieldsProtectedChanged();

 private:
  void create();
  void revealAboutIfRequested();

  std::unique_ptr<SettingsModel> model_;
  QPointer<AboutModel> about_;
  QPointer<ShortcutsModel> shortcuts_;
  std::unique_ptr<QQmlEngine> engine_;
  QQuickWindow* window_ = nullptr;
  bool passwordFieldsProtected_ = true;
};

}  // namespace tovi::ui
