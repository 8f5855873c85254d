#pragma once
// The settings window's pane models: each holds what its pane shows beside the settings document
// and runs its pane's buttons. Main thread only. Failures that the window shows go out through
// failed(); the window keeps the one error text.
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "tovi/model/agent_client.h"
#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/ui/common/ui_task.h"
#include "tovi/ui/settings/settings_document.h"

namespace tovi::ui {

// An application with a window on the desktop.
struct RunningApplication {
  QString id;    // desktop-entry id; empty when unknown
  QString name;  // display name; empty when unknown
  std::int64_t pid = 0;
};

// What the settings window asks of the desktop; tests record the calls.
class SettingsDesktop {
 public:
  virtual ~SettingsDesktop() = default;
  // The applications of the desktop's normal, taskbar-listed windows, in the window manager's
  // order.
  virtual std::vector<RunningApplication> runningApplications() = 0;
  // Opens the file manager with the item at `path` selected. Returns at once: the file manager
  // is asked in the background.
  virtual void showItem(const QString& path) = 0;
  // Opens the folder at `path` in the file manager.
  virtual void openFolder(const QString& path) = 0;
  // Replaces the clipboard's content with plain text.
  virtual void copyText(const QString& text) = 0;
};

// This application, which the "Add app" menu never offers.
struct SettingsIdentity {
  QString ownAppId = QStringLiteral("app.tovi.Tovi");
  std::int64_t ownPid = 0;
};

// The Storage pane: the storage figures (read at every show, after an erase and whenever the
// window follows a change made elsewhere) and the data folder.
class StoragePaneModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString usageText READ usageText NOTIFY changed)
  Q_PROPERTY(QString averageText READ averageText NOTIFY changed)
  Q_PROPERTY(QVariantList storageSegments READ storageSegments NOTIFY changed)
  Q_PROPERTY(QString dataFolderPath READ dataFolderPath CONSTANT)

 public:
  StoragePaneModel(std::shared_ptr<model::MemoryService> service, const SettingsDocument& document,
                   SettingsDesktop& desktop, QObject* parent = nullptr);
  ~StoragePaneModel() override;

  const std::optional<model::StorageReport>& report() const { return report_; }
  // Reads the figures again; a failure goes out through failed() and keeps the last figures.
  // False when the model went meanwhile.
  asio::awaitable<bool> refresh();
  // Erases the range (an erase that has begun is carried out even when the window goes), then
  // reads the figures again.
  asio::awaitable<void> erase(model::DateRange range);

  QString usageText() const;
  QString averageText() const;
  QVariantList storageSegments() const;
  QString dataFolderPath() const;
  Q_INVOKABLE void showInFiles();

 Q_SIGNALS:
  void changed();
  void failed(const QString& description);

 private:
  using Life = std::weak_ptr<int>;
  void setReport(std::optional<model::StorageReport> report);

  std::shared_ptr<model::MemoryService> service_;
  const SettingsDocument& document_;
  SettingsDesktop& desktop_;
  std::optional<model::StorageReport> report_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The Privacy pane: the excluded applications, edited in the settings document.
class PrivacyPaneModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList excludedApps READ excludedAppList NOTIFY changed)

 public:
  PrivacyPaneModel(SettingsDocument& document, SettingsDesktop& desktop, SettingsIdentity identity,
                   QObject* parent = nullptr);

  // Running applications that can still be excluded: each application once (the first one's
  // name), not this one, none already excluded, by name without regard to case.
  std::vector<model::AppRef> addableApps() const;
  void addExcludedApp(const model::AppRef& app);
  Q_INVOKABLE void removeExcludedApp(const QString& bundleID);
  // Excludes the application of a desktop entry file: its id is the file name without
  // ".desktop", its name the entry's Name (else the id). Anything else is ignored.
  Q_INVOKABLE void addApplicationAt(const QString& pathOrUrl);

  QVariantList excludedAppList() const;
  Q_INVOKABLE QVariantList addableAppList() const;
  Q_INVOKABLE void addExcludedApp(const QString& bundleID, const QString& name);

 Q_SIGNALS:
  void changed();

 private:
  SettingsDocument& document_;
  SettingsDesktop& desktop_;
  SettingsIdentity identity_;
};

// The Agents pane: the coding agents and the command-line tool's link (read at every show), the
// manual configuration and the example commands.
class AgentsPaneModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList clientRows READ clientRows NOTIFY agentsChanged)
  Q_PROPERTY(bool configCopied READ configCopied NOTIFY copiedChanged)
  Q_PROPERTY(QString copiedCommand READ copiedCommandText NOTIFY copiedChanged)
  Q_PROPERTY(QString commandLineStatus READ commandLineStatus NOTIFY commandLineChanged)
  Q_PROPERTY(QString commandLineButton READ commandLineButton NOTIFY commandLineChanged)
  Q_PROPERTY(bool isChangingCommandLine READ isChangingCommandLine NOTIFY commandLineChanged)
  Q_PROPERTY(QVariantList exampleCommands READ exampleCommands CONSTANT)

 public:
  using Duration = runtime::Clock::duration;
  static constexpr Duration copiedReset = std::chrono::seconds(2);

  AgentsPaneModel(std::shared_ptr<model::AgentClientService> agents, SettingsDesktop& desktop,
                  asio::any_io_executor mainThread, runtime::Clock& clock,
                  QObject* parent = nullptr);
  ~AgentsPaneModel() override;

  const std::vector<model::AgentClient>& clients() const { return clients_; }
  const std::map<model::AgentClient::Kind, QString>& agentErrors() const { return agentErrors_; }
  const std::set<model::AgentClient::Kind>& pendingClients() const { return pendingClients_; }
  bool configCopied() const { return configCopied_; }
  const std::optional<QString>& copiedCommand() const { return copiedCommand_; }
  model::CommandLineToolState commandLine() const { return commandLine_; }
  bool isChangingCommandLine() const { return isChangingCommandLine_; }
  QString commandLinePath() const;

  // Reads the agents and the tool's link again. False when the model went meanwhile.
  asio::awaitable<bool> refresh();
  void toggleConnection(const model::AgentClient& client);
  Q_INVOKABLE void toggleConnection(const QString& kind);
  Q_INVOKABLE void copyManualConfiguration();
  Q_INVOKABLE void changeCommandLine();
  Q_INVOKABLE void copyCommand(const QString& command);

  QVariantList clientRows() const;
  QString copiedCommandText() const { return copiedCommand_.value_or(QString()); }
  QString commandLineStatus() const;
  QString commandLineButton() const;
  QVariantList exampleCommands() const;

 Q_SIGNALS:
  void agentsChanged();
  void copiedChanged();
  void commandLineChanged();
  // Installing or removing the tool failed; its description.
  void failed(const QString& description);
  // Installing or removing the tool started: the window's error text goes.
  void errorCleared();

 private:
  using Life = std::weak_ptr<int>;
  void startCopiedReset(bool config);
  void setClients(std::vector<model::AgentClient> clients);
  void setCommandLine(model::CommandLineToolState state);

  std::shared_ptr<model::AgentClientService> agents_;
  SettingsDesktop& desktop_;
  asio::any_io_executor mainThread_;
  runtime::Clock& clock_;
  std::vector<model::AgentClient> clients_;
  std::map<model::AgentClient::Kind, QString> agentErrors_;
  std::set<model::AgentClient::Kind> pendingClients_;
  bool configCopied_ = false;
  std::optional<QString> copiedCommand_;
  model::CommandLineToolState commandLine_ = model::CommandLineToolState::notInstalled;
  bool isChangingCommandLine_ = false;
  UiTask copiedTask_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
