#pragma once
// The settings window: one top-level window holding the sidebar and the panes over one
// SettingsModel for the life of the process. Opening shows it centred on the screen under the
// pointer and reads the settings (again after a failed read); closing hides it and saves a
// pending edit at once. The Shortcuts and About panes are loaded from their own modules when
// those are built in, else a placeholder stands in their place.
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <asio/any_io_executor.hpp>

#include <memory>

#include "tovi/ui/settings/settings_model.h"

class QQmlEngine;
class QQuickWindow;

namespace tovi::ui {

class SoftwareUpdateModel;

class SettingsWindow : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap style READ style CONSTANT)
  Q_PROPERTY(QString shortcutsSource READ shortcutsSource CONSTANT)
  Q_PROPERTY(QString aboutSource READ aboutSource CONSTANT)
  Q_PROPERTY(bool passwordFieldsProtected READ passwordFieldsProtected NOTIFY
                 passwordFieldsProtectedChanged)

 public:
  static constexpr const char* shortcutsPaneUrl = "qrc:/tovi/shortcuts/ShortcutsPane.qml";
  static constexpr const char* aboutPaneUrl = "qrc:/tovi/about/AboutPane.qml";

  // `updates` and `shortcuts` (either may be null) are handed to the About and Shortcuts panes.
  SettingsWindow(std::shared_ptr<model::MemoryService> service,
                 std::shared_ptr<model::AgentClientService> agents, SettingsDesktop& desktop,
                 asio::any_io_executor mainThread, runtime::Clock& clock,
                 SoftwareUpdateModel* updates = nullptr, QObject* shortcuts = nullptr,
                 SettingsIdentity identity = SettingsIdentity(), QObject* parent = nullptr);
  ~SettingsWindow() override;

  // Shows the window (creating it the first time), brings it forward and loads the settings.
  void open();
  void close();
  bool isVisible() const;
  SettingsModel& model() { return *model_; }
  QQuickWindow* window() const { return window_; }
  QQmlEngine* engine() const { return engine_.get(); }

  // Text styles and the window's measures for the panes.
  QVariantMap style() const;
  // The pane's source when its module is built in, else empty.
  static QString shortcutsSource();
  static QString aboutSource();
  // Whether password fields are recognised (the accessibility bus is on).
  bool passwordFieldsProtected() const { return passwordFieldsProtected_; }
  void setPasswordFieldsProtected(bool on);

 Q_SIGNALS:
  void passwordFieldsProtectedChanged();

 private:
  void create();
  void revealAboutIfRequested();

  std::unique_ptr<SettingsModel> model_;
  SoftwareUpdateModel* updates_;
  QObject* shortcuts_;
  std::unique_ptr<QQmlEngine> engine_;
  QQuickWindow* window_ = nullptr;
  bool passwordFieldsProtected_ = true;
};

}  // namespace tovi::ui
