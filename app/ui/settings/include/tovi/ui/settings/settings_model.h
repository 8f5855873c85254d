#pragma once
// The state and the logic of the settings window: a working copy of the user's settings that the
// panes edit, the storage report, the coding agents and the command-line tool's link, one error
// text for the window, and the operations behind the panes' buttons. Main thread only.
//
// Edits are saved through MemoryService::update 300 ms after the last one (on the injected
// clock), and at once when the window closes. Nothing is saved until the stored settings have
// been read: after a failed read the panes are disabled (`ready` false), the error shows, the
// next show reads again, and the close writes nothing, so the defaults never replace what is
// stored.
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "tovi/model/agent_client.h"
#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/ui/common/ui_task.h"
#include "tovi/ui/settings/settings_texts.h"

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
  // Opens the file manager with the item at `path` selected.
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

class SettingsModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString section READ sectionRaw WRITE setSectionRaw NOTIFY sectionChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY settingsChanged)
  Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY settingsChanged)
  Q_PROPERTY(int captureIntervalSeconds READ captureIntervalSeconds WRITE setCaptureIntervalSeconds
                 NOTIFY settingsChanged)
  Q_PROPERTY(QString compression READ compression WRITE setCompression NOTIFY settingsChanged)
  Q_PROPERTY(
      int fullQualityDays READ fullQualityDays WRITE setFullQualityDays NOTIFY settingsChanged)
  // 0: forever.
  Q_PROPERTY(int lighterCopyMonths READ lighterCopyMonths WRITE setLighterCopyMonths NOTIFY
                 settingsChanged)
  Q_PROPERTY(QString afterLighterCopy READ afterLighterCopy WRITE setAfterLighterCopy NOTIFY
                 settingsChanged)
  // 0: no limit.
  Q_PROPERTY(int storageLimitGigabytes READ storageLimitGigabytes WRITE setStorageLimitGigabytes
                 NOTIFY settingsChanged)
  // 0: all history.
  Q_PROPERTY(
      int agentHistoryDays READ agentHistoryDays WRITE setAgentHistoryDays NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList excludedApps READ excludedAppList NOTIFY settingsChanged)
  Q_PROPERTY(QString usageText READ usageText NOTIFY storageTextsChanged)
  Q_PROPERTY(QString averageText READ averageText NOTIFY storageTextsChanged)
  Q_PROPERTY(QVariantList storageSegments READ storageSegments NOTIFY storageTextsChanged)
  Q_PROPERTY(QString dataFolderPath READ dataFolderPath CONSTANT)
  Q_PROPERTY(QVariantList clientRows READ clientRows NOTIFY agentsChanged)
  Q_PROPERTY(bool configCopied READ configCopied NOTIFY copiedChanged)
  Q_PROPERTY(QString copiedCommand READ copiedCommandText NOTIFY copiedChanged)
  Q_PROPERTY(QString commandLineStatus READ commandLineStatus NOTIFY commandLineChanged)
  Q_PROPERTY(QString commandLineButton READ commandLineButton NOTIFY commandLineChanged)
  Q_PROPERTY(bool isChangingCommandLine READ isChangingCommandLine NOTIFY commandLineChanged)
  Q_PROPERTY(bool showEraseConfirmation READ showEraseConfirmation WRITE setShowEraseConfirmation
                 NOTIFY showEraseConfirmationChanged)
  Q_PROPERTY(QVariantList sections READ sectionRows CONSTANT)
  Q_PROPERTY(QVariantList captureIntervalChoices READ captureIntervalChoices CONSTANT)
  Q_PROPERTY(QVariantList compressionChoices READ compressionChoices CONSTANT)
  Q_PROPERTY(QVariantList fullQualityDayChoices READ fullQualityDayChoices CONSTANT)
  Q_PROPERTY(QVariantList lighterCopyMonthChoices READ lighterCopyMonthChoices CONSTANT)
  Q_PROPERTY(QVariantList afterLighterCopyChoices READ afterLighterCopyChoices CONSTANT)
  Q_PROPERTY(QVariantList storageLimitChoices READ storageLimitChoices CONSTANT)
  Q_PROPERTY(QVariantList agentHistoryChoices READ agentHistoryChoices CONSTANT)
  Q_PROPERTY(QVariantList exampleCommands READ exampleCommands CONSTANT)

 public:
  using Duration = runtime::Clock::duration;
  using Now = std::function<QDateTime()>;

  static constexpr Duration saveDebounce = std::chrono::milliseconds(300);
  static constexpr Duration copiedReset = std::chrono::seconds(2);
  static constexpr std::int64_t eraseLastHourSeconds = 3600;

  SettingsModel(std::shared_ptr<model::MemoryService> service,
                std::shared_ptr<model::AgentClientService> agents, SettingsDesktop& desktop,
                asio::any_io_executor mainThread, runtime::Clock& clock,
                SettingsSection section = SettingsSection::general,
                bool eraseConfirmationPresented = false,
                SettingsIdentity identity = SettingsIdentity(), Now now = {},
                QObject* parent = nullptr);
  ~SettingsModel() override;

  // State.
  SettingsSection section() const { return section_; }
  void setSection(SettingsSection section);
  const model::ToviSettings& settings() const { return settings_; }
  const std::optional<model::StorageReport>& storage() const { return storage_; }
  const std::vector<model::AgentClient>& clients() const { return clients_; }
  const std::map<model::AgentClient::Kind, QString>& agentErrors() const { return agentErrors_; }
  const std::set<model::AgentClient::Kind>& pendingClients() const { return pendingClients_; }
  const std::optional<QString>& error() const { return error_; }
  bool ready() const { return ready_; }
  bool configCopied() const { return configCopied_; }
  const std::optional<QString>& copiedCommand() const { return copiedCommand_; }
  model::CommandLineToolState commandLine() const { return commandLine_; }
  bool isChangingCommandLine() const { return isChangingCommandLine_; }
  bool showEraseConfirmation() const { return showEraseConfirmation_; }
  void setShowEraseConfirmation(bool shown);
  QString dataFolderPath() const;
  QString commandLinePath() const;

  // Edits one field of the working copy and schedules the save; every write schedules it, also
  // one that changes nothing.
  void edit(const std::function<void(model::ToviSettings&)>& change);

  // Reads the settings, then the storage report, the agents and the tool's link. Does nothing
  // once the settings have been read, or while a read runs; after a failed read, reads again.
  asio::awaitable<void> load();
  // Saves a pending edit at once; nothing when no edit waits or the settings were never read.
  asio::awaitable<void> flush();

  // Running applications that can still be excluded: each application once (the first one's
  // name), not this one, none already excluded, by name without regard to case.
  std::vector<model::AppRef> addableApps() const;
  void addExcludedApp(const model::AppRef& app);
  void removeExcludedApp(const QString& bundleID);
  // Excludes the application of a desktop entry file: its id is the file name without
  // ".desktop", its name the entry's Name (else the id). Anything else is ignored.
  Q_INVOKABLE void addApplicationAt(const QString& pathOrUrl);
  Q_INVOKABLE void confirmErase();
  void toggleConnection(const model::AgentClient& client);
  Q_INVOKABLE void copyManualConfiguration();
  Q_INVOKABLE void changeCommandLine();
  Q_INVOKABLE void copyCommand(const QString& command);
  Q_INVOKABLE void showInFiles();

  // For QML.
  Q_INVOKABLE void show();
  Q_INVOKABLE void close();
  Q_INVOKABLE QVariantList addableAppList() const;
  Q_INVOKABLE void addExcludedApp(const QString& bundleID, const QString& name);
  Q_INVOKABLE void toggleConnection(const QString& kind);
  QString sectionRaw() const { return rawValue(section_); }
  void setSectionRaw(const QString& raw);
  QString errorText() const { return error_.value_or(QString()); }
  bool launchAtLogin() const { return settings_.launchAtLogin; }
  void setLaunchAtLogin(bool on);
  bool isRecording() const { return settings_.isRecording; }
  void setIsRecording(bool on);
  int captureIntervalSeconds() const { return static_cast<int>(settings_.captureIntervalSeconds); }
  void setCaptureIntervalSeconds(int seconds);
  QString compression() const { return rawValue(settings_.compression); }
  void setCompression(const QString& raw);
  int fullQualityDays() const { return static_cast<int>(settings_.fullQualityDays); }
  void setFullQualityDays(int days);
  int lighterCopyMonths() const {
    return static_cast<int>(settings_.lighterCopyMonths.value_or(0));
  }
  void setLighterCopyMonths(int months);
  QString afterLighterCopy() const { return rawValue(settings_.afterLighterCopy); }
  void setAfterLighterCopy(const QString& raw);
  int storageLimitGigabytes() const {
    return static_cast<int>(settings_.storageLimitGigabytes.value_or(0));
  }
  void setStorageLimitGigabytes(int gigabytes);
  int agentHistoryDays() const { return static_cast<int>(settings_.agentHistoryDays.value_or(0)); }
  void setAgentHistoryDays(int days);
  QVariantList excludedAppList() const;
  QString usageText() const;
  QString averageText() const;
  QVariantList storageSegments() const;
  QVariantList clientRows() const;
  QString copiedCommandText() const { return copiedCommand_.value_or(QString()); }
  QString commandLineStatus() const;
  QString commandLineButton() const;
  QVariantList sectionRows() const;
  QVariantList captureIntervalChoices() const;
  QVariantList compressionChoices() const;
  QVariantList fullQualityDayChoices() const;
  QVariantList lighterCopyMonthChoices() const;
  QVariantList afterLighterCopyChoices() const;
  QVariantList storageLimitChoices() const;
  QVariantList agentHistoryChoices() const;
  QVariantList exampleCommands() const;

 Q_SIGNALS:
  void sectionChanged();
  void readyChanged();
  void errorChanged();
  void settingsChanged();
  void storageTextsChanged();
  void agentsChanged();
  void copiedChanged();
  void commandLineChanged();
  void showEraseConfirmationChanged();

 private:
  using Life = std::weak_ptr<int>;

  void scheduleSave();
  asio::awaitable<void> save();
  asio::awaitable<void> adoptLaunchAtLogin();
  asio::awaitable<void> eraseLastHour(Life life);
  // Reads the storage figures again and shows them; a failure becomes the error text. False when
  // the window went meanwhile.
  asio::awaitable<bool> refreshStorage(Life life, model::MemoryService& service);
  void startCopiedReset(bool config);
  void setSettings(model::ToviSettings settings);
  void setStorage(std::optional<model::StorageReport> storage);
  void setError(std::optional<QString> error);
  void setClients(std::vector<model::AgentClient> clients);
  void setCommandLine(model::CommandLineToolState state);

  std::shared_ptr<model::MemoryService> service_;
  std::shared_ptr<model::AgentClientService> agents_;
  SettingsDesktop& desktop_;
  asio::any_io_executor mainThread_;
  runtime::Clock& clock_;
  SettingsIdentity identity_;
  Now now_;

  SettingsSection section_;
  model::ToviSettings settings_;
  std::optional<model::StorageReport> storage_;
  std::vector<model::AgentClient> clients_;
  std::map<model::AgentClient::Kind, QString> agentErrors_;
  std::set<model::AgentClient::Kind> pendingClients_;
  std::optional<QString> error_;
  bool configCopied_ = false;
  model::CommandLineToolState commandLine_ = model::CommandLineToolState::notInstalled;
  bool isChangingCommandLine_ = false;
  std::optional<QString> copiedCommand_;
  bool showEraseConfirmation_ = false;

  bool loading_ = false;      // a read of the settings runs
  bool ready_ = false;        // the stored settings were read: edits may be saved
  bool savePending_ = false;  // an edit waits for its debounced save
  UiTask saveTask_;
  UiTask copiedTask_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
