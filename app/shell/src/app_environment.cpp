#include "tovi/shell/app_environment.h"

#include <QtCore/QDir>
#include <QtCore/QProcessEnvironment>

#include "tovi/agents/agent_client_installer.h"
#include "tovi/context/permissions.h"
#include "tovi/live/live_engine.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/live/video_media.h"
#include "tovi/recording/recorder_factory.h"
#include "tovi/shell/app_paths.h"
#include "tovi/system/reminder_scheduler.h"

namespace tovi::shell {

asio::awaitable<std::shared_ptr<AppEnvironment>> AppEnvironment::open(
    QString dataDirectory, std::optional<QString> dataDirectoryOverride) {
  // The engine opens (migrations, repair, recovery of unwritten frames) on the pool.
  auto opening = tovi::live::LiveEngine::open(dataDirectory, userDefaultsPath());
  auto engine = co_await std::move(opening);
  tovi::live::LiveMemoryService::Parts parts;
  parts.recorderFactory = tovi::recording::desktopRecorderFactory();
  parts.frames = tovi::live::videoFrameSource(dataDirectory);
  parts.reducer = tovi::live::videoSegmentReducer(dataDirectory);
  parts.screenCaptureAllowed = [] { return tovi::context::Permissions::screenRecordingGranted(); };
  auto service = std::make_shared<tovi::live::LiveMemoryService>(std::move(engine), dataDirectory,
                                                                 std::move(parts));
  co_return std::make_shared<AppEnvironment>(std::move(service), std::move(dataDirectory),
                                             std::move(dataDirectoryOverride));
}

AppEnvironment::AppEnvironment(std::shared_ptr<tovi::live::LiveMemoryService> service,
                               QString dataDirectory, std::optional<QString> dataDirectoryOverride)
    : permissions_(
          std::make_shared<tovi::context::Permissions>(tovi::context::Permissions::defaults())),
      reminders_(std::make_shared<tovi::system::ReminderScheduler>()),
      service_(std::move(service)),
      dataDirectory_(std::move(dataDirectory)),
      override_(std::move(dataDirectoryOverride)) {
  const QString contents = bundleRoot() + QStringLiteral("/Contents");
  std::map<std::string, std::string> environment;
  const auto system = QProcessEnvironment::systemEnvironment();
  for (const QString& key : system.keys())
    environment[key.toStdString()] = system.value(key).toStdString();
  std::optional<std::string> overridePath;
  if (override_) overridePath = override_->toStdString();
  agents_ = std::make_shared<tovi::agents::AgentClientInstaller>(
      (contents + QStringLiteral("/Helpers/tovi")).toStdString(), overridePath,
      (contents + QStringLiteral("/Resources/skill/tovi")).toStdString(),
      QDir::homePath().toStdString(), environment);
}

AppEnvironment::~AppEnvironment() = default;

}  // namespace tovi::shell
