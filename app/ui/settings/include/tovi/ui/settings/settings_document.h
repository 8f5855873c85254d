#pragma once
// The user's settings as the settings window edits them: the stored settings as last read, with
// the changes the user made on top. A save reads the stored settings again and changes only what
// the user changed, so a change made elsewhere meanwhile (recording resumed from the tray, launch
// at login changed through the desktop) stays. Main thread only.
//
// Edits are saved through MemoryService::update 300 ms after the last one (on the injected
// clock), and at once by flush(). Nothing is saved until the stored settings have been read: after
// a failed read nothing is `ready`, and a flush writes nothing, so the defaults never replace what
// is stored.
#include <QtCore/QObject>
#include <QtCore/QString>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/ui/common/ui_task.h"

namespace tovi::ui {

// The text a failure shows in the settings window: its message, or a general one.
QString describeFailure(std::exception_ptr failure);

// What the user changed in the settings: each field set, and the applications added to and
// removed from the excluded list. Applied to stored settings, it changes only those.
struct SettingsChanges {
  std::optional<bool> isRecording;
  std::optional<bool> launchAtLogin;
  std::optional<std::int64_t> captureIntervalSeconds;
  std::optional<model::ToviSettings::Compression> compression;
  std::optional<std::int64_t> fullQualityDays;
  std::optional<std::optional<std::int64_t>> lighterCopyMonths;
  std::optional<model::ToviSettings::AfterLighterCopy> afterLighterCopy;
  std::optional<std::optional<std::int64_t>> storageLimitGigabytes;
  std::optional<std::optional<std::int64_t>> agentHistoryDays;
  std::vector<model::AppRef> excludedAdded;  // in the order added
  std::vector<QString> excludedRemoved;      // application ids

  // The fields that differ, and the applications that came and went.
  static SettingsChanges between(const model::ToviSettings& before,
                                 const model::ToviSettings& after);
  // Folds later changes in: their fields win, an application added then removed is neither.
  void add(const SettingsChanges& later);
  model::ToviSettings appliedTo(model::ToviSettings stored) const;
  bool empty() const;
  friend bool operator==(const SettingsChanges&, const SettingsChanges&) = default;
};

class SettingsDocument : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY changed)
  Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY changed)
  Q_PROPERTY(int captureIntervalSeconds READ captureIntervalSeconds WRITE setCaptureIntervalSeconds
                 NOTIFY changed)
  Q_PROPERTY(QString compression READ compression WRITE setCompression NOTIFY changed)
  Q_PROPERTY(int fullQualityDays READ fullQualityDays WRITE setFullQualityDays NOTIFY changed)
  // 0: forever.
  Q_PROPERTY(int lighterCopyMonths READ lighterCopyMonths WRITE setLighterCopyMonths NOTIFY changed)
  Q_PROPERTY(
      QString afterLighterCopy READ afterLighterCopy WRITE setAfterLighterCopy NOTIFY changed)
  // 0: no limit.
  Q_PROPERTY(int storageLimitGigabytes READ storageLimitGigabytes WRITE setStorageLimitGigabytes
                 NOTIFY changed)
  // 0: all history.
  Q_PROPERTY(int agentHistoryDays READ agentHistoryDays WRITE setAgentHistoryDays NOTIFY changed)

 public:
  using Duration = runtime::Clock::duration;
  static constexpr Duration saveDebounce = std::chrono::milliseconds(300);

  SettingsDocument(std::shared_ptr<model::MemoryService> service, asio::any_io_executor mainThread,
                   runtime::Clock& clock, QObject* parent = nullptr);
  ~SettingsDocument() override;

  // The stored settings as last read, with the user's changes on top.
  const model::ToviSettings& settings() const { return settings_; }
  // The stored settings were read: edits may be saved.
  bool ready() const { return ready_; }

  // Reads the stored settings; the user's changes not yet stored stay on top. Does nothing while
  // a read runs. False when it failed (the description goes out through failed()).
  asio::awaitable<bool> read();
  // Edits the settings and schedules the save; every edit schedules it, also one that changes
  // nothing. Before the first read the edit is shown but never saved.
  void edit(const std::function<void(model::ToviSettings&)>& change);
  // Saves a pending edit at once; nothing when no edit waits or the settings were never read.
  asio::awaitable<void> flush();

  bool launchAtLogin() const { return settings_.launchAtLogin; }
  void setLaunchAtLogin(bool on);
  bool isRecording() const { return settings_.isRecording; }
  void setIsRecording(bool on);
  int captureIntervalSeconds() const { return static_cast<int>(settings_.captureIntervalSeconds); }
  void setCaptureIntervalSeconds(int seconds);
  QString compression() const;
  void setCompression(const QString& raw);
  int fullQualityDays() const { return static_cast<int>(settings_.fullQualityDays); }
  void setFullQualityDays(int days);
  int lighterCopyMonths() const {
    return static_cast<int>(settings_.lighterCopyMonths.value_or(0));
  }
  void setLighterCopyMonths(int months);
  QString afterLighterCopy() const;
  void setAfterLighterCopy(const QString& raw);
  int storageLimitGigabytes() const {
    return static_cast<int>(settings_.storageLimitGigabytes.value_or(0));
  }
  void setStorageLimitGigabytes(int gigabytes);
  int agentHistoryDays() const { return static_cast<int>(settings_.agentHistoryDays.value_or(0)); }
  void setAgentHistoryDays(int days);

 Q_SIGNALS:
  void changed();
  void readyChanged();
  // A read or a save failed; the description of the failure.
  void failed(const QString& description);
  // A save went through.
  void saved();

 private:
  using Life = std::weak_ptr<int>;

  void scheduleSave();
  asio::awaitable<void> save();
  // The shown settings: what was stored, with the changes being saved and those pending.
  void rebase(model::ToviSettings stored);
  void show(model::ToviSettings settings);

  std::shared_ptr<model::MemoryService> service_;
  asio::any_io_executor mainThread_;
  runtime::Clock& clock_;

  model::ToviSettings stored_;    // as last read
  model::ToviSettings settings_;  // stored_ with the changes on top
  SettingsChanges pending_;       // not yet sent
  SettingsChanges sending_;       // sent, not yet read back
  bool reading_ = false;
  bool ready_ = false;
  bool savePending_ = false;
  int saving_ = 0;  // saves waiting for the service
  UiTask saveTask_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
