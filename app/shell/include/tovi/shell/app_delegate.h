#pragma once
// The application's lifecycle on the main thread: launch (single instance, termination signals),
// the asynchronous start-up that opens the memory, the start-up failure alert, and the one quit
// road every way of quitting takes, answered once, within a 10 s deadline.
#include <QtCore/QObject>
#include <QtCore/QString>

#include <asio/awaitable.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "tovi/model/recorder_status.h"

namespace tovi::runtime {
class QtContext;
}
namespace tovi::ui {
class SoftwareUpdateModel;
class ShortcutsModel;
class OnboardingController;
class AboutModel;
class SettingsWindow;
}  // namespace tovi::ui
namespace tovi::system {
class GlobalHotKeys;
}
class QWidget;

namespace tovi::shell {

class AppEnvironment;
class SingleInstance;
class TerminationSignals;
class TrayIcon;
class DataDirectoryLock;
class OverlayController;
class UpdateController;
class RetentionJob;
class ReminderLoop;
class SystemSettingsDesktop;
class RecordingProblems;

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  // How the process ends once the quit road answered; the default flushes logs and defaults and
  // leaves with _exit, so no destructor can hang past the deadline. Tests replace it.
  using Exit = std::function<void(int code)>;

  AppDelegate(tovi::runtime::QtContext& mainThread, Exit exit = {}, QObject* parent = nullptr);
  ~AppDelegate() override;

  // The launch sequence. False when another copy runs: this copy has asked it to come forward
  // and is leaving through the quit road.
  bool launch();
  // The quit road: the first request stops everything and answers once the memory service has
  // shut down or 10 s have passed; later requests change nothing.
  void requestQuit();

  const std::shared_ptr<AppEnvironment>& environment() const { return environment_; }
  tovi::ui::SoftwareUpdateModel& updates() const { return *updates_; }
  // The one shortcuts model, shared by the settings window, the menu and the first run.
  tovi::ui::ShortcutsModel& shortcuts() const { return *shortcuts_; }
  // What the About pane shows, over the update model; it knows whether updates run at all.
  tovi::ui::AboutModel& about() const { return *about_; }
  // The first run, once start-up decided it is needed; else null.
  tovi::ui::OnboardingController* onboarding() const { return onboarding_; }
  // The menu's rows: each replaces what the overlay shows (no toggle).
  void openTimeline();
  void openSearch();
  // A reminder's notification was clicked: its moment, or the timeline without one.
  void openReminder(std::optional<std::int64_t> momentID);
  // The settings window (once the memory is open), centred on the screen under the pointer.
  void openSettings();
  tovi::ui::SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }
  // The menu's recording rows.
  void pauseForAnHour();
  void resumeRecording();
  // The first-run window at its permissions step.
  void fixPermission();
  // What keeps recording from working well (null before start-up opened the memory), and the
  // one action that helps with the gravest of it.
  RecordingProblems* problems() const { return problems_; }
  void fixProblem();
  tovi::runtime::QtContext& mainThread() const { return mainThread_; }
  // The global shortcuts, once start-up opened the memory; else null.
  const tovi::system::GlobalHotKeys* hotKeys() const { return hotKeys_.get(); }
  const tovi::model::RecorderStatus& recorderStatus() const { return recorderStatus_; }
  void setRecorderStatus(const tovi::model::RecorderStatus& status);
  bool terminating() const { return terminating_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  void environmentChanged();
  void recorderStatusChanged();
  void problemsChanged();
  // Another copy was launched: the user asked for Tovi again.
  void reopenRequested();

 private:
  asio::awaitable<void> start();
  void startupFailed(const QString& message);
  void showStartupFailure();
  void finishTermination(bool completed);
  void reopen();
  void startServices();
  asio::awaitable<void> observeStatus();
  asio::awaitable<void> decide();
  void ensureOnboarding();
  asio::awaitable<void> observePermissions();
  void refreshSkills();

  tovi::runtime::QtContext& mainThread_;
  Exit exit_;
  std::shared_ptr<AppEnvironment> environment_;
  tovi::model::RecorderStatus recorderStatus_;
  SingleInstance* instance_ = nullptr;
  TerminationSignals* signals_ = nullptr;
  TrayIcon* tray_ = nullptr;
  RecordingProblems* problems_ = nullptr;
  OverlayController* overlays_ = nullptr;
  tovi::ui::SoftwareUpdateModel* updates_ = nullptr;
  tovi::ui::ShortcutsModel* shortcuts_ = nullptr;
  tovi::ui::AboutModel* about_ = nullptr;
  tovi::ui::OnboardingController* onboarding_ = nullptr;
  UpdateController* updateController_ = nullptr;
  std::unique_ptr<tovi::system::GlobalHotKeys> hotKeys_;
  std::unique_ptr<RetentionJob> retention_;
  std::unique_ptr<ReminderLoop> reminders_;
  std::unique_ptr<SystemSettingsDesktop> settingsDesktop_;
  std::unique_ptr<tovi::ui::SettingsWindow> settingsWindow_;
  std::unique_ptr<DataDirectoryLock> dataLock_;
  bool terminating_ = false;
  bool reopenPending_ = false;
  bool repliedToTermination_ = false;
  // Shared with the deadline thread, which outlives nothing it reads but this.
  std::shared_ptr<std::atomic<bool>> replied_ = std::make_shared<std::atomic<bool>>(false);
  bool hardExit_ = false;
  std::optional<QString> startupFailure_;
};

}  // namespace tovi::shell
