/*
 * Runs the application's life from launch to exit. launch claims the single instance and starts
 * the text-recognition warm-up, the renderer query, the tray, the signal watcher and the update
 * controller. It then spawns start on the main thread, which locks and opens the data directory,
 * builds the overlay and the services, and either records at once or decides on the first run. The
 * actions from the tray, hot keys, notification clicks and reopening all go through this object
 * and do nothing once terminating_ is set. requestQuit is the single way out: it stops the
 * surfaces and loops and awaits the service's shutdown. finishTermination then calls exit_ once,
 * with a timer and, for the built-in exit, a watch thread as fallbacks.
 */
#include "tovi/shell/app_delegate.h"

#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtQuick/QQuickView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <pthread.h>
#include <unistd.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <chrono>
#include <thread>

#include "tovi/agents/agent_client_installer.h"
#include "tovi/context/permissions.h"
#include "tovi/hotkeys/hot_key_center.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/log/log.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/pool.h"
#include "tovi/runtime/qt_executor.h"
#include "tovi/shell/app_environment.h"
#include "tovi/shell/app_paths.h"
#include "tovi/shell/background_loops.h"
#include "tovi/shell/notification_clicks.h"
#include "tovi/shell/overlay_controller.h"
#include "tovi/shell/recording_problems.h"
#include "tovi/shell/settings_desktop.h"
#include "tovi/shell/single_instance.h"
#include "tovi/shell/termination_signals.h"
#include "tovi/shell/timeline_surfaces.h"
#include "tovi/shell/tray_icon.h"
#include "tovi/shell/update_controller.h"
#include "tovi/system/global_hot_keys.h"
#include "tovi/system/reminder_scheduler.h"
#include "tovi/text/text_recognizer.h"
#include "tovi/ui/about/about_model.h"
#include "tovi/ui/look/motion.h"
#include "tovi/ui/look/renderer_choice.h"
#include "tovi/ui/onboarding/onboarding_controller.h"
#include "tovi/ui/settings_view/settings_window.h"
#include "tovi/ui/shortcuts/shortcuts_model.h"
#include "tovi/ui/updates/software_update_model.h"
#include "tovi/x11/app_identity.h"

namespace tovi::shell {
namespace {

const tovi::log::Category kLog{"AppLifecycle"};
// The shutdown gets this long before finishTermination(false) runs. The watch thread waits one
// second longer.
constexpr int kQuitDeadlineMs = 10'000;
// The recorder has stored its first frame by then (its first capture comes at the start).
constexpr auto kPrepareOverlayDelay = std::chrono::seconds(3);

}  // namespace

AppDelegate::AppDelegate(tovi::runtime::QtContext& mainThread, Exit exit, QObject* parent)
    : QObject(parent), mainThread_(mainThread), exit_(std::move(exit)) {
  updates_ = new tovi::ui::SoftwareUpdateModel({}, true, false, {}, this);
  shortcuts_ = new tovi::ui::ShortcutsModel(tovi::model::ShortcutSet::defaults(), {}, {}, this);
  // Without an injected exit, the process leaves through _exit after syncing the user defaults and
  // flushing the log, which skips static destructors and atexit handlers. hardExit_ also turns on
  // the watch thread in requestQuit.
  if (!exit_) {
    hardExit_ = true;
    exit_ = [](int code) {
      QSettings(userDefaultsPath(), QSettings::IniFormat).sync();
      tovi::log::flush();
      ::_exit(code);
    };
  }
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::launch() {
  // The single-instance check comes before any window or tray icon exists.
  instance_ = new SingleInstance(this);
  // claim yields a description of the copy that already runs. This copy then quits at once and
  // returns false, so main registers no fonts.
  if (auto other = instance_->claim()) {
    kLog.notice("Tovi is already running at " + other->toStdString() + "; quitting this copy");
    requestQuit();
    return false;
  }
  // Text recognition warms up beside the rest of the start, so the first frame does not wait
  // for it; the recorder's own warm-up awaits this one.
  asio::co_spawn(tovi::runtime::processPool().get_executor(), warmUpTextRecognition(),
                 asio::detached);
  // The renderer that fits this machine, asked beside the rest of the start and set before the
  // first Qt Quick window.
  if (!tovi::ui::look::backendNamedByEnvironment())
    openGLRenderer_ = tovi::ui::look::askOpenGLRenderer();
  // Another copy's activation comes in as reopenRequested, which reopen handles like any other
  // request.
  connect(instance_, &SingleInstance::activated, this, &AppDelegate::reopenRequested);
  connect(this, &AppDelegate::reopenRequested, this, &AppDelegate::reopen);
  // Switching to another application closes the overlay, without handing the focus back.
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && overlays_) overlays_->close(false, true);
          });

  signals_ = new TerminationSignals(this);
  connect(signals_, &TerminationSignals::received, this, [this](int number) {
    // Signal number 2 is SIGINT; any other number received is logged as SIGTERM.
    kLog.notice(number == 2 ? "SIGINT received; quitting" : "SIGTERM received; quitting");
    requestQuit();
  });

  tray_ = new TrayIcon(*this, this);
  // Ctrl+, opens Settings from any of Tovi's windows, as the tray's row says.
  qApp->installEventFilter(this);
  // This build carries no release signing key: updates come with the package manager.
  updateController_ = new UpdateController(*updates_, std::nullopt, {}, {}, this);
  updateController_->revealInSettings = [this] { openSettings(); };
  // AboutModel learns from running(), read after start, whether an updater exists.
  updateController_->start();
  about_ = new tovi::ui::AboutModel(*updates_, updateController_->running(), {},
                                    QTimeZone::systemTimeZone(), QLocale(), this);
  // start runs on the main thread's executor after launch has returned, so the event loop is
  // already turning when it proceeds.
  asio::co_spawn(mainThread_.get_executor(), start(), asio::detached);
  return true;
}

asio::awaitable<void> AppDelegate::start() {
  // Detached: after each suspension it goes on only while the delegate still exists.
  QPointer<AppDelegate> self(this);
  const auto override = dataDirectoryOverride();
  const QString dir = dataDirectory();
  // The data directory lock comes before the environment opens. When it fails, only the lock's
  // error is shown and nothing else starts.
  dataLock_ = std::make_unique<DataDirectoryLock>();
  if (!dataLock_->acquire(dir)) {
    startupFailed(dataLock_->error());
    co_return;
  }
  std::shared_ptr<AppEnvironment> environment;
  QString failure;
  try {
    auto opening = AppEnvironment::open(dir, override);
    environment = co_await std::move(opening);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // A quit may have arrived while the memory opened: then nothing more starts.
  if (!self || terminating_) co_return;
  if (!environment) {
    startupFailed(failure);
    co_return;
  }
  environment_ = std::move(environment);
  Q_EMIT environmentChanged();
  kLog.notice("Engine opened at " + environment_->dataDirectory().toStdString());
  // A finished first run records at once, on the service's own threads: the first capture waits
  // for none of the overlay, the hot keys and the loops built below.
  const bool recordsAtOnce = recordsAtLaunch();
  // startRecording does not wait: recording goes on while the overlay, hot keys and loops are
  // built below.
  if (recordsAtOnce) startRecording();
  // The query result exists only when launch asked for one, that is, when the environment named no
  // backend.
  if (openGLRenderer_.valid()) tovi::ui::look::useSceneGraphBackendFor(openGLRenderer_.get());
  overlays_ = new OverlayController(
      screenSurfaces(environment_->service(), mainThread_.get_executor(),
                     tovi::runtime::processClock(), std::make_shared<SystemDesktopActions>()),
      this);
  // The overlay's fades follow the desktop's wish for less motion, also when it changes.
  overlays_->setReduceMotion(tovi::ui::look::Motion::shared().reduced());
  connect(&tovi::ui::look::Motion::shared(), &tovi::ui::look::Motion::reducedChanged, overlays_,
          [overlays = overlays_] {
            overlays->setReduceMotion(tovi::ui::look::Motion::shared().reduced());
          });
  startServices();
  // The overlay readies its screens once the recorder has stored its first frame, so that the
  // first hot key opens them as fast as the next ones and the work never delays that frame.
  QTimer::singleShot(kPrepareOverlayDelay, this, [self = QPointer<AppDelegate>(this)] {
    if (self && self->overlays_ && !self->terminating_) self->overlays_->prepare();
  });
  refreshSkills();
  // A reopen that arrived before the environment existed is acted on now, once.
  if (reopenPending_) {
    reopenPending_ = false;
    reopen();
  }
  // decide reads the same setting and permission again. When recording has already started here,
  // it is skipped.
  if (recordsAtOnce) co_return;
  auto deciding = decide();
  co_await std::move(deciding);
}

bool AppDelegate::recordsAtLaunch() {
  const QSettings defaults(userDefaultsPath(), QSettings::IniFormat);
  // A missing onboardingCompleted key counts as not completed.
  return defaults.value(QStringLiteral("onboardingCompleted"), false).toBool() &&
         tovi::context::Permissions::screenRecordingGranted();
}

void AppDelegate::startRecording() {
  QPointer<AppDelegate> self(this);
  // The completion handler can run off the main thread, so a failure is posted to the main
  // executor before it touches the delegate. A success does nothing.
  asio::co_spawn(tovi::runtime::processPool().get_executor(),
                 environment_->service()->startIfEnabled(),
                 [self, main = mainThread_.get_executor()](std::exception_ptr failure) {
                   if (!failure) return;
                   asio::post(main, [self, failure] {
                     try {
                       std::rethrow_exception(failure);
                     } catch (const std::exception& e) {
                       if (self) self->startupFailed(QString::fromUtf8(e.what()));
                     }
                   });
                 });
}

asio::awaitable<void> AppDelegate::warmUpTextRecognition() {
  try {
    auto warming = tovi::text::TextRecognizer::warmUp();
    co_await std::move(warming);
  } catch (const std::exception& e) {
    kLog.error(std::string("Text recognition could not warm up: ") + e.what());
  }
}

void AppDelegate::startServices() {
  auto service = environment_->service();
  QPointer<AppDelegate> self(this);
  hotKeys_ = std::make_unique<tovi::system::GlobalHotKeys>(
      [self](tovi::model::GlobalShortcut::Action action) {
        // A press before the overlay exists or during a quit is dropped. The overlay gets the time
        // of the last press before it toggles. Any action other than timeline toggles search.
        if (!self || !self->overlays_ || self->terminating_) return;
        self->overlays_->setActivationTime(tovi::hotkeys::HotKeyCenter::lastPressTime());
        if (action == tovi::model::GlobalShortcut::Action::timeline)
          self->overlays_->toggleTimeline();
        else
          self->overlays_->toggleSearch();
      },
      userDefaultsPath());
  // The shortcuts model registers through the hot keys from now on.
  shortcuts_->setShortcuts(hotKeys_->shortcuts());
  shortcuts_->actions.apply =
      [self](const tovi::model::ShortcutSet& set) -> std::optional<tovi::model::ShortcutProblem> {
    // A delegate or hot keys that are gone report no problem rather than applying the set.
    if (!self || !self->hotKeys_) return std::nullopt;
    return self->hotKeys_->apply(set);
  };
  shortcuts_->actions.setPaused = [self](bool paused) {
    if (self && self->hotKeys_) self->hotKeys_->setPaused(paused);
  };
  // The first run counts the surfaces its try-outs ask for, and comes back once they close.
  overlays_->onShow = [self](const OverlaySurface& surface) {
    if (self && self->onboarding_)
      self->onboarding_->noteShown(isTimeline(surface), isSearch(surface));
  };
  overlays_->onDismiss = [self] {
    if (!self || !self->onboarding_ || !self->onboarding_->awaitingContinue()) return;
    if (auto* window = self->onboarding_->window(); window && window->isVisible()) {
      window->raise();
      window->requestActivate();
    }
  };
  // The image memory is released on the pool, detached. The lambda holds its own reference to the
  // service.
  overlays_->onReleaseImages = [service] {
    asio::co_spawn(tovi::runtime::processPool().get_executor(), service->releaseImageMemory(),
                   asio::detached);
  };
  // Retention runs through the service with a stop token; requestQuit cancels the job.
  retention_ = std::make_unique<RetentionJob>(
      [service](std::stop_token stop) { return service->runRetention(std::move(stop)); },
      tovi::runtime::processClock());
  auto scheduler = environment_->reminders();
  ReminderLoop::Calls calls;
  // Converts the service's due reminders into the loop's own DueReminder values, copying id,
  // momentID, dueAt and note.
  calls.dueReminders = [service]() -> asio::awaitable<std::vector<DueReminder>> {
    auto asking = service->dueReminders();
    const auto due = co_await std::move(asking);
    std::vector<DueReminder> out;
    for (const auto& r : due) out.push_back({r.id, r.momentID, r.dueAt, r.note});
    co_return out;
  };
  calls.completeReminder = [service](std::int64_t id) { return service->completeReminder(id); };
  calls.requestAuthorization = [scheduler] { return scheduler->requestAuthorization(); };
  calls.schedule = [scheduler](ReminderNotification n) {
    return scheduler->schedule(
        tovi::system::ReminderRequest{n.identifier, n.title, n.body, n.date, std::nullopt});
  };
  reminders_ = std::make_unique<ReminderLoop>(std::move(calls), tovi::runtime::processClock());
  // The scheduler turns a notification's number back into its identifier. A click then opens the
  // reminder's moment through the delegate. The object is parented to the delegate.
  auto* clicks =
      new NotificationClicks([scheduler](std::uint32_t id) { return scheduler->identifier(id); },
                             [self](std::optional<std::int64_t> moment) {
                               if (self) self->openReminder(moment);
                             },
                             mainThread_.get_executor(), this);
  // If listening fails, it is only logged; reminders are still scheduled, and their clicks are
  // simply not heard.
  if (!clicks->listen(QDBusConnection::sessionBus()))
    kLog.error("Notification clicks cannot be heard on this bus");
  // Both observers run on the main thread for as long as the delegate and the stream last.
  asio::co_spawn(mainThread_.get_executor(), observeStatus(), asio::detached);
  asio::co_spawn(mainThread_.get_executor(), observePermissions(), asio::detached);
  RecordingProblems::Options problems;
  problems.dataDirectory = environment_->dataDirectory();
  problems.waylandSession = tovi::context::Permissions::isWaylandSession();
  // A problem notification is shown through the reminder scheduler, dated now and scheduled on the
  // pool. Its result is not awaited by the caller.
  problems.notify = [scheduler](const QString& identifier, const QString& text) {
    asio::co_spawn(
        tovi::runtime::processPool().get_executor(),
        [scheduler, identifier, text]() -> asio::awaitable<void> {
          auto showing = scheduler->schedule(
              tovi::system::ReminderRequest{identifier, QStringLiteral("Tovi"), text,
                                            QDateTime::currentDateTime(), std::nullopt});
          co_await std::move(showing);
        },
        asio::detached);
  };
  problems_ = new RecordingProblems(std::move(problems), this);
  connect(problems_, &RecordingProblems::changed, this, &AppDelegate::problemsChanged);
  // Emitted once here so that the tray and the panel pick up the first problem state without
  // waiting for a change.
  Q_EMIT problemsChanged();
}

void AppDelegate::fixProblem() {
  // Nothing happens without a current problem line or during a quit. For storage problems the
  // window is opened first, then turned to the storage section.
  if (!problems_ || !problems_->line() || terminating_) return;
  switch (problems_->line()->fix) {
    case ProblemLine::Fix::permissions: fixPermission(); break;
    case ProblemLine::Fix::resume: resumeRecording(); break;
    case ProblemLine::Fix::storageSettings:
      openSettings();
      if (settingsWindow_) settingsWindow_->model().setSection(tovi::ui::SettingsSection::storage);
      break;
    case ProblemLine::Fix::none: break;
  }
}

asio::awaitable<void> AppDelegate::observeStatus() {
  QPointer<AppDelegate> self(this);
  auto stream = environment_->service()->status();
  for (;;) {
    auto next = stream->next();
    auto status = co_await std::move(next);
    // The loop ends when the delegate is gone, the stream yields an empty status, or a quit has
    // begun. Each status passes through setRecorderStatus, which drops repeats.
    if (!self || !status || terminating_) co_return;
    setRecorderStatus(*status);
  }
}

asio::awaitable<void> AppDelegate::decide() {
  const QSettings defaults(userDefaultsPath(), QSettings::IniFormat);
  const bool completed = defaults.value(QStringLiteral("onboardingCompleted"), false).toBool();
  const bool screen = tovi::context::Permissions::screenRecordingGranted();
  // For example, completed and granted: recording starts and this returns. Completed but not
  // granted: the first run shows its permissions step and the status becomes needsPermission. Not
  // completed: the first run begins from its start.
  if (completed && screen) {
    QPointer<AppDelegate> self(this);
    try {
      auto starting = environment_->service()->startIfEnabled();
      co_await std::move(starting);
    } catch (const std::exception& e) {
      // A failure is reported only while the delegate still exists.
      if (self) startupFailed(QString::fromUtf8(e.what()));
    }
    co_return;
  }
  if (!completed || !screen) {
    ensureOnboarding();
    if (!completed)
      onboarding_->begin();
    else
      onboarding_->showPermissions();
  }
  if (!screen) {
    setRecorderStatus(tovi::model::RecorderStatus::needsPermission());
    kLog.notice("Screen Recording permission missing; onboarding shown");
  }
}

void AppDelegate::pauseForAnHour() {
  if (!environment_ || terminating_) return;
  // The service pauses until one hour from now (3600 s).
  asio::co_spawn(mainThread_.get_executor(),
                 environment_->service()->pause(QDateTime::currentDateTime().addSecs(3600)),
                 asio::detached);
}

void AppDelegate::resumeRecording() {
  if (!environment_ || terminating_) return;
  asio::co_spawn(mainThread_.get_executor(), environment_->service()->setRecording(true),
                 asio::detached);
}

void AppDelegate::reopen() {
  // A reopen during start-up acts once the memory is open; without it there is nothing to show.
  if (terminating_) return;
  if (!overlays_) {
    if (!environment_) reopenPending_ = true;
    return;
  }
  // While a permission is missing, opening Tovi again brings the first run forward at its
  // permissions step instead of the timeline.
  QPointer<AppDelegate> self(this);
  auto permissions = environment_->permissions();
  asio::co_spawn(
      mainThread_.get_executor(),
      [self, permissions]() -> asio::awaitable<void> {
        auto reading = permissions->state();
        const auto state = co_await std::move(reading);
        if (!self || self->terminating_) co_return;
        // Either permission missing leads to the permissions step. The log names Screen Recording
        // whenever it is missing, including when both are.
        if (!state.screenRecording || !state.accessibility) {
          kLog.notice(std::string("Reopened while ") +
                      (state.screenRecording ? "Accessibility" : "Screen Recording") +
                      " is missing; showing the permissions step");
          self->fixPermission();
          co_return;
        }
        // The overlay is checked again, because the permissions read suspended this coroutine.
        if (self->overlays_) self->overlays_->show(TimelineSurface{QDateTime::currentDateTime()});
      },
      asio::detached);
}

void AppDelegate::openTimeline() {
  if (overlays_ && !terminating_) overlays_->show(TimelineSurface{QDateTime::currentDateTime()});
}

void AppDelegate::openSearch() {
  if (overlays_ && !terminating_) overlays_->show(SearchSurface{});
}

void AppDelegate::openReminder(std::optional<std::int64_t> momentID) {
  if (!overlays_ || terminating_ || !environment_) return;
  // A reminder without a moment opens the timeline at the current time.
  if (!momentID) {
    openTimeline();
    return;
  }
  auto service = environment_->service();
  QPointer<AppDelegate> self(this);
  const std::int64_t id = *momentID;
  asio::co_spawn(
      mainThread_.get_executor(),
      [self, service, id]() -> asio::awaitable<void> {
        try {
          auto reading = service->moment(id);
          const auto detail = co_await std::move(reading);
          // The moment is shown only if the delegate, its overlay and the absence of a quit all
          // still hold after the read. A read that throws is only logged.
          if (self && self->overlays_ && !self->terminating_)
            self->overlays_->showMoment(detail.moment, {});
        } catch (const std::exception& e) {
          kLog.error(std::string("The reminder's moment could not be opened: ") + e.what());
        }
      },
      asio::detached);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only Ctrl with comma matches; the keypad modifier is ignored, and any other modifier
    // prevents a match. Only events addressed to a QWindow count, and a matching event is
    // consumed.
    if (key->key() == Qt::Key_Comma &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        qobject_cast<QWindow*>(watched)) {
      openSettings();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void AppDelegate::openSettings() {
  if (!environment_ || terminating_) return;
  // Settings is a window of its own: the overlay gives way to it.
  if (overlays_) overlays_->close(false, false);
  // The window is built once and kept. Its SystemSettingsDesktop is passed by reference, so it
  // lives in a member of its own alongside the window.
  if (!settingsWindow_) {
    settingsDesktop_ = std::make_unique<SystemSettingsDesktop>();
    tovi::ui::SettingsIdentity identity;
    identity.ownAppId = QString::fromLatin1(tovi::x11::kOwnAppId);
    identity.ownPid = QCoreApplication::applicationPid();
    settingsWindow_ = std::make_unique<tovi::ui::SettingsWindow>(
        environment_->service(), environment_->agents(), *settingsDesktop_,
        mainThread_.get_executor(), tovi::runtime::processClock(), about_, shortcuts_, identity);
  }
  settingsWindow_->open();
  kLog.notice(settingsWindow_->isVisible() ? "Settings shown" : "Settings could not be shown");
  // The privacy footer promises protected password fields only while the accessibility bus is on.
  QPointer<AppDelegate> self(this);
  auto permissions = environment_->permissions();
  asio::co_spawn(
      mainThread_.get_executor(),
      [self, permissions]() -> asio::awaitable<void> {
        auto reading = permissions->state();
        const auto state = co_await std::move(reading);
        // The flag is applied whenever the permissions read completes, if the window still exists.
        // Until then the window keeps whatever it showed before.
        if (self && self->settingsWindow_)
          self->settingsWindow_->setPasswordFieldsProtected(state.accessibility);
      },
      asio::detached);
}

void AppDelegate::refreshSkills() {
  // Skill links that point into an older copy of the application follow this one; the outcome
  // changes nothing else.
  auto agents = environment_->agents();
  // Runs on the pool, detached. A failure is only logged.
  asio::co_spawn(
      tovi::runtime::processPool().get_executor(),
      [agents]() -> asio::awaitable<void> {
        try {
          auto refreshing = agents->refreshSkills();
          co_await std::move(refreshing);
        } catch (const std::exception& e) {
          kLog.error(std::string("Refreshing the agent skill links failed: ") + e.what());
        }
      },
      asio::detached);
}

void AppDelegate::setRecorderStatus(const tovi::model::RecorderStatus& status) {
  // An equal status changes nothing and emits nothing.
  if (status == recorderStatus_) return;
  recorderStatus_ = status;
  Q_EMIT recorderStatusChanged();
}

void AppDelegate::startupFailed(const QString& message) {
  if (terminating_) return;
  kLog.error("Opening Tovi failed: " + message.toStdString());
  startupFailure_ = message;
  // The alert is deferred to the event loop, so its modal loop does not run inside the caller,
  // such as a suspended coroutine. A second failure before it shows replaces the message, and one
  // alert appears.
  QTimer::singleShot(0, this, &AppDelegate::showStartupFailure);
}

void AppDelegate::showStartupFailure() {
  // The message is taken and cleared before the modal loop runs, so a repeated call shows nothing.
  if (!startupFailure_) return;
  const QString message = *startupFailure_;
  startupFailure_.reset();
  QMessageBox alert(QMessageBox::Critical, QStringLiteral("Tovi"),
                    QStringLiteral("Tovi could not open its memory"));
  alert.setInformativeText(message);
  alert.setTextFormat(Qt::PlainText);
  alert.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
  alert.setWindowFlag(Qt::WindowStaysOnTopHint);
  alert.exec();
  // Its only button quits, so every startup failure ends the process.
  requestQuit();
}

void AppDelegate::requestQuit() {
  // Only the first call acts; terminating_ also stops every other entry point.
  if (terminating_) return;
  terminating_ = true;
  kLog.notice("Quitting: stopping the recorder");
  if (tray_) tray_->hide();
  if (hotKeys_) hotKeys_->unregisterAll();
  if (overlays_) overlays_->close(false, false);
  if (retention_) retention_->cancel();
  if (reminders_) reminders_->cancel();
  if (onboarding_ && onboarding_->window()) onboarding_->window()->hide();
  // The coroutine copies the environment, so the service outlives the delegate through its
  // shutdown. Without an environment it goes straight to finishTermination(true).
  auto environment = environment_;
  QPointer<AppDelegate> self(this);
  asio::co_spawn(
      mainThread_.get_executor(),
      [self, environment]() -> asio::awaitable<void> {
        if (environment) {
          auto stopping = environment->service()->shutdown();
          co_await std::move(stopping);
        }
        if (!self) co_return;
        kLog.notice("Recorder stopped and open segment finished; quitting");
        self->finishTermination(true);
      },
      asio::detached);
  // The 10 s timer and the shutdown coroutine race; finishTermination lets only the first through.
  QTimer::singleShot(kQuitDeadlineMs, Qt::PreciseTimer, this, [this] { finishTermination(false); });
  // A main thread stuck inside the shutdown cannot answer the deadline: a thread of its own then
  // ends the process a second after it. It touches nothing but the shared flag.
  if (hardExit_) {
    // The thread holds its own copy of replied_ and reads nothing else. It polls every 50 ms for
    // up to 11 000 ms (10 000 ms plus 1000 ms), then ends the process with code 0.
    std::thread([replied = replied_] {
      // Named, so a stack dump or `top -H` of a quitting process tells it apart.
      pthread_setname_np(pthread_self(), "tovi-quit-watch");
      const auto start = tovi::runtime::ContinuousClock::now();
      while (tovi::runtime::ContinuousClock::now() - start <
             std::chrono::milliseconds(kQuitDeadlineMs + 1000)) {
        if (replied->load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // Checked again after the loop, so a reply in the last 50 ms still stops the forced exit.
      if (replied->load()) return;
      kLog.error("Shutdown did not finish within the deadline; quitting anyway");
      tovi::log::flush();
      ::_exit(0);
    }).detach();
  }
}

void AppDelegate::finishTermination(bool completed) {
  // Only the first caller goes on. replied_ is set before exit_, so the watch thread stands down
  // even if exit_ blocks.
  if (repliedToTermination_) return;
  repliedToTermination_ = true;
  replied_->store(true);
  if (!completed) kLog.error("Shutdown did not finish within the deadline; quitting anyway");
  exit_(0);
}

}  // namespace tovi::shell
