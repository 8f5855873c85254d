#pragma once
// The settings window's model: the pane shown, the window's one error text, the erase
// confirmation, the picker choices, and the settings document with one model per pane (storage,
// privacy, agents). Main thread only.
//
// Every show reads the settings, the storage figures, the agents and the command-line link
// again; while the window is shown, a change of the recorder status (recording paused or resumed
// from the tray) reads the settings and the storage figures again, so the window always edits
// what is stored now. The close saves a pending edit at once.
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "tovi/model/agent_client.h"
#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/ui/common/ui_task.h"
#include "tovi/ui/settings/settings_document.h"
#include "tovi/ui/settings/settings_panes.h"
#include "tovi/ui/settings/settings_texts.h"

namespace tovi::ui {

class SettingsModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString section READ sectionRaw WRITE setSectionRaw NOTIFY sectionChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  Q_PROPERTY(bool showEraseConfirmation READ showEraseConfirmation WRITE setShowEraseConfirmation
                 NOTIFY showEraseConfirmationChanged)
  Q_PROPERTY(tovi::ui::SettingsDocument* document READ documentObject CONSTANT)
  Q_PROPERTY(tovi::ui::StoragePaneModel* storagePane READ storagePaneObject CONSTANT)
  Q_PROPERTY(tovi::ui::PrivacyPaneModel* privacyPane READ privacyPaneObject CONSTANT)
  Q_PROPERTY(tovi::ui::AgentsPaneModel* agentsPane READ agentsPaneObject CONSTANT)
  Q_PROPERTY(QVariantList sections READ sectionRows CONSTANT)
  Q_PROPERTY(QVariantList captureIntervalChoices READ captureIntervalChoices CONSTANT)
  Q_PROPERTY(QVariantList compressionChoices READ compressionChoices CONSTANT)
  Q_PROPERTY(QVariantList fullQualityDayChoices READ fullQualityDayChoices CONSTANT)
  Q_PROPERTY(QVariantList lighterCopyMonthChoices READ lighterCopyMonthChoices CONSTANT)
  Q_PROPERTY(QVariantList afterLighterCopyChoices READ afterLighterCopyChoices CONSTANT)
  Q_PROPERTY(QVariantList storageLimitChoices READ storageLimitChoices CONSTANT)
  Q_PROPERTY(QVariantList agentHistoryChoices READ agentHistoryChoices CONSTANT)

 public:
  using Duration = runtime::Clock::duration;
  using Now = std::function<QDateTime()>;

  static constexpr std::int64_t eraseLastHourSeconds = 3600;

  SettingsModel(std::shared_ptr<model::MemoryService> service,
                std::shared_ptr<model::AgentClientService> agents, SettingsDesktop& desktop,
                asio::any_io_executor mainThread, runtime::Clock& clock,
                SettingsSection section = SettingsSection::general,
                bool eraseConfirmationPresented = false,
                SettingsIdentity identity = SettingsIdentity(), Now now = {},
                QObject* parent = nullptr);
  ~SettingsModel() override;

  SettingsSection section() const { return section_; }
  void setSection(SettingsSection section);
  const std::optional<QString>& error() const { return error_; }
  bool ready() const { return document_->ready(); }
  bool showEraseConfirmation() const { return showEraseConfirmation_; }
  void setShowEraseConfirmation(bool shown);

  SettingsDocument& document() { return *document_; }
  StoragePaneModel& storagePane() { return *storage_; }
  PrivacyPaneModel& privacyPane() { return *privacy_; }
  AgentsPaneModel& agentsPane() { return *agents_; }

  // Reads the settings, then the storage figures, the agents and the tool's link. A read of the
  // settings that fails leaves the storage figures unread. While the settings are being read
  // another load reads them no second time; each later load reads everything again.
  asio::awaitable<void> load();
  // Saves a pending edit at once.
  asio::awaitable<void> flush();

  // The window is shown: load, then follow the recorder status until close().
  Q_INVOKABLE void show();
  // The window closes: save a pending edit, stop following.
  Q_INVOKABLE void close();
  // Hides the confirmation and erases the last hour.
  Q_INVOKABLE void confirmErase();

  QString sectionRaw() const { return rawValue(section_); }
  void setSectionRaw(const QString& raw);
  QString errorText() const { return error_.value_or(QString()); }
  SettingsDocument* documentObject() const { return document_.get(); }
  StoragePaneModel* storagePaneObject() const { return storage_.get(); }
  PrivacyPaneModel* privacyPaneObject() const { return privacy_.get(); }
  AgentsPaneModel* agentsPaneObject() const { return agents_.get(); }
  QVariantList sectionRows() const;
  QVariantList captureIntervalChoices() const;
  QVariantList compressionChoices() const;
  QVariantList fullQualityDayChoices() const;
  QVariantList lighterCopyMonthChoices() const;
  QVariantList afterLighterCopyChoices() const;
  QVariantList storageLimitChoices() const;
  QVariantList agentHistoryChoices() const;

 Q_SIGNALS:
  void sectionChanged();
  void readyChanged();
  void errorChanged();
  void showEraseConfirmationChanged();

 private:
  using Life = std::weak_ptr<int>;

  void setError(std::optional<QString> error);
  void follow();

  std::shared_ptr<model::MemoryService> service_;
  asio::any_io_executor mainThread_;
  Now now_;
  std::unique_ptr<SettingsDocument> document_;
  std::unique_ptr<StoragePaneModel> storage_;
  std::unique_ptr<PrivacyPaneModel> privacy_;
  std::unique_ptr<AgentsPaneModel> agents_;

  SettingsSection section_;
  std::optional<QString> error_;
  bool showEraseConfirmation_ = false;
  // The recorder status followed while the window is shown; its end ends the follow task.
  std::shared_ptr<model::AsyncStream<model::RecorderStatus>> statusStream_;
  UiTask followTask_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
