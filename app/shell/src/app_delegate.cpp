#include "tovi/shell/app_delegate.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "tovi/log/log.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/qt_executor.h"
#include "tovi/shell/app_environment.h"
#include "tovi/shell/app_paths.h"
#include "tovi/shell/overlay_controller.h"
#include "tovi/shell/single_instance.h"
#include "tovi/shell/termination_signals.h"
#include "tovi/shell/tray_icon.h"
#include "tovi/shell/update_controller.h"
#include "tovi/ui/settings/software_update_model.h"

namespace tovi::shell {
namespace {

const tovi::log::Category kLog{"AppLifecycle"};
constexpr int kQuitDeadlineMs = 10'000;

}  // namespace

AppDelegate::AppDelegate(tovi::runtime::QtContext& mainThread, Exit exit, QObject* parent)
    : QObject(parent), mainThread_(mainThread), exit_(std::move(exit)) {
  updates_ = new tovi::ui::SoftwareUpdateModel({}, true, false, {}, this);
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
  if (auto other = instance_->claim()) {
    kLog.notice("Tovi is already running at " + other->toStdString() + "; quitting this copy");
    requestQuit();
    return false;
  }
  connect(instance_, &SingleInstance::activated, this, &AppDelegate::reopenRequested);
  connect(this, &AppDelegate::reopenRequested, this, &AppDelegate::reopen);
  // Switching to another application closes the overlay, without handing the focus back.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive && overlays_) overlays_->close(false, true);
  });

  signals_ = new TerminationSignals(this);
  connect(signals_, &TerminationSignals::received, this, [this](int number) {
    kLog.notice(number == 2 ? "SIGINT received; quitting" : "SIGTERM received; quitting");
    requestQuit();
  });

  tray_ = new TrayIcon(*this, this);
  // This build carries no release signing key: updates come with the package manager.
  updateController_ = new UpdateController(*updates_, std::nullopt, {}, {}, this);
  updateController_->start();
  asio::co_spawn(mainThread_.get_executor(), start(), asio::detached);
  return true;
}

asio::awaitable<void> AppDelegate::start() {
  const auto override = dataDirectoryOverride();
  const QString dir = dataDirectory();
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
  if (terminating_) co_return;
  if (!environment) {
    startupFailed(failure);
    co_return;
  }
  environment_ = std::move(environment);
  Q_EMIT environmentChanged();
  kLog.notice("Engine opened at " + environment_->dataDirectory().toStdString());
  overlays_ = new OverlayController(placeholderSurfaces(), this);
  if (reopenPending_) {
    reopenPending_ = false;
    reopen();
  }
}

void AppDelegate::reopen() {
  // A reopen during start-up acts once the memory is open; without it there is nothing to show.
  if (terminating_) return;
  if (!overlays_) {
    if (!environment_) reopenPending_ = true;
    return;
  }
  overlays_->show(TimelineSurface{QDateTime::currentDateTime()});
}

void AppDelegate::openTimeline() {
  if (overlays_ && !terminating_) overlays_->show(TimelineSurface{QDateTime::currentDateTime()});
}

void AppDelegate::openSearch() {
  if (overlays_ && !terminating_) overlays_->show(SearchSurface{});
}

void AppDelegate::setRecorderStatus(const tovi::model::RecorderStatus& status) {
  if (status == recorderStatus_) return;
  recorderStatus_ = status;
  Q_EMIT recorderStatusChanged();
}

void AppDelegate::startupFailed(const QString& message) {
  if (terminating_) return;
  kLog.error("Opening Tovi failed: " + message.toStdString());
  startupFailure_ = message;
  QTimer::singleShot(0, this, &AppDelegate::showStartupFailure);
}

void AppDelegate::showStartupFailure() {
  if (!startupFailure_) return;
  const QString message = *startupFailure_;
  startupFailure_.reset();
  QMessageBox alert(QMessageBox::Critical, QStringLiteral("Tovi"), QStringLiteral("Tovi could not open its memory"));
  alert.setInformativeText(message);
  alert.setTextFormat(Qt::PlainText);
  alert.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
  alert.setWindowFlag(Qt::WindowStaysOnTopHint);
  alert.exec();
  requestQuit();
}

void AppDelegate::requestQuit() {
  if (terminating_) return;
  terminating_ = true;
  kLog.notice("Quitting: stopping the recorder");
  if (tray_) tray_->hide();
  if (overlays_) overlays_->close(false, false);
  auto environment = environment_;
  asio::co_spawn(
      mainThread_.get_executor(),
      [this, environment]() -> asio::awaitable<void> {
        if (environment) co_await environment->shutdown();
        kLog.notice("Recorder stopped and open segment finished; quitting");
        finishTermination(true);
      },
      asio::detached);
  QTimer::singleShot(kQuitDeadlineMs, Qt::PreciseTimer, this, [this] { finishTermination(false); });
  // A main thread stuck inside the shutdown cannot answer the deadline: a thread of its own then
  // ends the process a second after it. It touches nothing but the shared flag.
  if (hardExit_) {
    std::thread([replied = replied_] {
      const auto start = tovi::runtime::ContinuousClock::now();
      while (tovi::runtime::ContinuousClock::now() - start < std::chrono::milliseconds(kQuitDeadlineMs + 1000)) {
        if (replied->load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (replied->load()) return;
      kLog.error("Shutdown did not finish within the deadline; quitting anyway");
      tovi::log::flush();
      ::_exit(0);
    }).detach();
  }
}

void AppDelegate::finishTermination(bool completed) {
  if (repliedToTermination_) return;
  repliedToTermination_ = true;
  replied_->store(true);
  if (!completed) kLog.error("Shutdown did not finish within the deadline; quitting anyway");
  exit_(0);
}

}  // namespace tovi::shell
