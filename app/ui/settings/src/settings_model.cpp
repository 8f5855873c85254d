#include "tovi/ui/settings/settings_model.h"

#include <QtCore/QCollator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <algorithm>
#include <exception>
#include <utility>

#include "tovi/ui/common/format.h"

namespace tovi::ui {

using model::AgentClient;
using model::AppRef;
using model::ToviSettings;

namespace {

QString describe(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("Something went wrong.");
}

QVariantMap choice(const QVariant& value, const QString& label) {
  return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

template <class Range, class Label>
QVariantList optionalChoices(const Range& values, Label label) {
  QVariantList list;
  for (const auto& v : values) list << choice(static_cast<int>(v.value_or(0)), label(v));
  return list;
}

std::optional<std::int64_t> noneWhenZero(int value) {
  if (value <= 0) return std::nullopt;
  return value;
}

// The Name of a desktop entry's [Desktop Entry] group (not a translated Name[xx]).
std::optional<QString> desktopEntryName(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  bool inEntry = false;
  bool sawEntry = false;
  std::optional<QString> name;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      sawEntry = sawEntry || inEntry;
      continue;
    }
    if (!inEntry || name) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && line.left(eq).trimmed() == QLatin1String("Name"))
      name = line.mid(eq + 1).trimmed();
  }
  if (!sawEntry) return std::nullopt;
  return name.value_or(QString());
}

const std::array<std::pair<const char*, const char*>, 3> kExamples{{
    {"tovi search invoice today", "Find something you saw today"},
    {"tovi activity", "Time per app, site, and kind of work today"},
    {"tovi stats", "Storage used and frames kept"},
}};

}  // namespace

SettingsModel::SettingsModel(std::shared_ptr<model::MemoryService> service,
                             std::shared_ptr<model::AgentClientService> agents,
                             SettingsDesktop& desktop, asio::any_io_executor mainThread,
                             runtime::Clock& clock, SettingsSection section,
                             bool eraseConfirmationPresented, SettingsIdentity identity, Now now,
                             QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      agents_(std::move(agents)),
      desktop_(desktop),
      mainThread_(std::move(mainThread)),
      clock_(clock),
      identity_(std::move(identity)),
      now_(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })),
      section_(section),
      showEraseConfirmation_(eraseConfirmationPresented) {}

SettingsModel::~SettingsModel() {
  saveTask_.cancel();
  copiedTask_.cancel();
}

// ---- State ----------------------------------------------------------------------------------

void SettingsModel::setSection(SettingsSection section) {
  if (section == section_) return;
  section_ = section;
  Q_EMIT sectionChanged();
}

void SettingsModel::setSectionRaw(const QString& raw) {
  if (const auto section = settingsSectionFromRaw(raw)) setSection(*section);
}

void SettingsModel::setShowEraseConfirmation(bool shown) {
  if (shown == showEraseConfirmation_) return;
  showEraseConfirmation_ = shown;
  Q_EMIT showEraseConfirmationChanged();
}

void SettingsModel::setSettings(ToviSettings settings) {
  if (settings == settings_) return;
  settings_ = std::move(settings);
  Q_EMIT settingsChanged();
  Q_EMIT storageTextsChanged();
}

void SettingsModel::setStorage(std::optional<model::StorageReport> storage) {
  if (storage == storage_) return;
  storage_ = std::move(storage);
  Q_EMIT storageTextsChanged();
}

void SettingsModel::setError(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  Q_EMIT errorChanged();
}

void SettingsModel::setClients(std::vector<AgentClient> clients) {
  if (clients == clients_) return;
  clients_ = std::move(clients);
  Q_EMIT agentsChanged();
}

void SettingsModel::setCommandLine(model::CommandLineToolState state) {
  if (state == commandLine_) return;
  commandLine_ = state;
  Q_EMIT commandLineChanged();
}

QString SettingsModel::dataFolderPath() const { return service_->dataDirectory().toLocalFile(); }
QString SettingsModel::commandLinePath() const { return agents_->commandLinePath(); }

// ---- Loading and saving ---------------------------------------------------------------------

asio::awaitable<void> SettingsModel::load() {
  if (ready_ || loading_) co_return;
  loading_ = true;
  Life life(life_);
  model::MemoryService& service = *service_;
  std::optional<ToviSettings> read;
  std::exception_ptr failure;
  try {
    auto op = service.settings();
    read = co_await std::move(op);
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  loading_ = false;
  if (read) {
    setSettings(std::move(*read));
    ready_ = true;
    Q_EMIT readyChanged();
    auto refresh = refreshStorage(life, service);
    if (!co_await std::move(refresh)) co_return;
  }
  if (failure) setError(describe(failure));
  model::AgentClientService& agents = *agents_;
  auto listing = agents.clients();
  auto clients = co_await std::move(listing);
  if (life.expired()) co_return;
  setClients(std::move(clients));
  auto reading = agents.commandLineState();
  const auto state = co_await std::move(reading);
  if (life.expired()) co_return;
  setCommandLine(state);
}

void SettingsModel::edit(const std::function<void(ToviSettings&)>& change) {
  ToviSettings next = settings_;
  change(next);
  setSettings(std::move(next));
  scheduleSave();
}

void SettingsModel::scheduleSave() {
  if (!ready_) return;
  saveTask_.cancel();
  savePending_ = true;
  saveTask_ = UiTask::spawn(
      mainThread_,
      [this, &clock = clock_, life = Life(life_)](std::stop_token stop) -> asio::awaitable<void> {
        auto sleep = clock.sleepFor(saveDebounce, stop);
        const bool waited = co_await std::move(sleep);
        if (!waited || life.expired() || stop.stop_requested()) co_return;
        auto op = save();
        co_await std::move(op);
      });
}

asio::awaitable<void> SettingsModel::save() {
  savePending_ = false;
  Life life(life_);
  model::MemoryService& service = *service_;
  std::exception_ptr failure;
  try {
    auto op = service.update(settings_);
    co_await std::move(op);
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  if (failure) {
    setError(describe(failure));
    co_return;
  }
  setError(std::nullopt);
  auto adopt = adoptLaunchAtLogin();
  co_await std::move(adopt);
}

asio::awaitable<void> SettingsModel::adoptLaunchAtLogin() {
  Life life(life_);
  model::MemoryService& service = *service_;
  std::optional<ToviSettings> read;
  try {
    auto op = service.settings();
    read = co_await std::move(op);
  } catch (...) {
    co_return;
  }
  if (life.expired() || read->launchAtLogin == settings_.launchAtLogin) co_return;
  ToviSettings next = settings_;
  next.launchAtLogin = read->launchAtLogin;
  setSettings(std::move(next));
}

asio::awaitable<void> SettingsModel::flush() {
  if (!ready_ || !savePending_) co_return;
  saveTask_.cancel();
  saveTask_ = UiTask();
  auto op = save();
  co_await std::move(op);
}

void SettingsModel::show() {
  UiTask::spawn(mainThread_, [this, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
    if (life.expired()) co_return;
    auto op = load();
    co_await std::move(op);
  });
}

void SettingsModel::close() {
  UiTask::spawn(mainThread_, [this, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
    if (life.expired()) co_return;
    auto op = flush();
    co_await std::move(op);
  });
}

// ---- Field bindings -------------------------------------------------------------------------

void SettingsModel::setLaunchAtLogin(bool on) {
  edit([on](ToviSettings& s) { s.launchAtLogin = on; });
}
void SettingsModel::setIsRecording(bool on) {
  edit([on](ToviSettings& s) { s.isRecording = on; });
}
void SettingsModel::setCaptureIntervalSeconds(int seconds) {
  edit([seconds](ToviSettings& s) { s.captureIntervalSeconds = seconds; });
}
void SettingsModel::setCompression(const QString& raw) {
  if (const auto c = model::compressionFromRaw(raw))
    edit([c](ToviSettings& s) { s.compression = *c; });
}
void SettingsModel::setFullQualityDays(int days) {
  edit([days](ToviSettings& s) { s.fullQualityDays = days; });
}
void SettingsModel::setLighterCopyMonths(int months) {
  edit([months](ToviSettings& s) { s.lighterCopyMonths = noneWhenZero(months); });
}
void SettingsModel::setAfterLighterCopy(const QString& raw) {
  if (const auto a = model::afterLighterCopyFromRaw(raw))
    edit([a](ToviSettings& s) { s.afterLighterCopy = *a; });
}
void SettingsModel::setStorageLimitGigabytes(int gigabytes) {
  edit([gigabytes](ToviSettings& s) { s.storageLimitGigabytes = noneWhenZero(gigabytes); });
}
void SettingsModel::setAgentHistoryDays(int days) {
  edit([days](ToviSettings& s) { s.agentHistoryDays = noneWhenZero(days); });
}

// ---- Excluded applications ------------------------------------------------------------------

std::vector<AppRef> SettingsModel::addableApps() const {
  QSet<QString> excluded;
  for (const AppRef& app : settings_.excludedApps) excluded.insert(app.bundleID);
  std::vector<AppRef> found;
  QSet<QString> seen;
  for (const RunningApplication& app : desktop_.runningApplications()) {
    if (app.pid != 0 && app.pid == identity_.ownPid) continue;
    if (app.id.isEmpty() || app.name.isEmpty()) continue;
    if (app.id == identity_.ownAppId || excluded.contains(app.id) || seen.contains(app.id))
      continue;
    seen.insert(app.id);
    found.emplace_back(app.id, app.name);
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(found.begin(), found.end(), [&collator](const AppRef& a, const AppRef& b) {
    return collator.compare(a.name, b.name) < 0;
  });
  return found;
}

void SettingsModel::addExcludedApp(const AppRef& app) {
  const auto& list = settings_.excludedApps;
  if (std::any_of(list.begin(), list.end(),
                  [&](const AppRef& a) { return a.bundleID == app.bundleID; }))
    return;
  edit([&app](ToviSettings& s) { s.excludedApps.push_back(app); });
}

void SettingsModel::addExcludedApp(const QString& bundleID, const QString& name) {
  addExcludedApp(AppRef(bundleID, name));
}

void SettingsModel::removeExcludedApp(const QString& bundleID) {
  edit([&bundleID](ToviSettings& s) {
    std::erase_if(s.excludedApps, [&](const AppRef& a) { return a.bundleID == bundleID; });
  });
}

void SettingsModel::addApplicationAt(const QString& pathOrUrl) {
  const QUrl url(pathOrUrl);
  const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
  const QFileInfo info(path);
  if (info.suffix() != QLatin1String("desktop") || !info.isFile()) return;
  const auto name = desktopEntryName(path);
  if (!name) return;
  const QString id = info.completeBaseName();
  if (id.isEmpty()) return;
  addExcludedApp(AppRef(id, name->isEmpty() ? id : *name));
}

// ---- Erasing the last hour ------------------------------------------------------------------

void SettingsModel::confirmErase() {
  setShowEraseConfirmation(false);
  UiTask::spawn(mainThread_,
                [this, life = Life(life_)](std::stop_token) { return eraseLastHour(life); });
}

asio::awaitable<void> SettingsModel::eraseLastHour(Life life) {
  // The service outlives every window: an erase that has begun is carried out even when the window
  // goes meanwhile; only its refresh and error text are dropped. (A reference, not an owner: a
  // call parked in the service must not keep the service alive.)
  model::MemoryService& service = *service_;
  const QDateTime end = now_();
  const model::DateRange range(end.addSecs(-eraseLastHourSeconds), end);
  std::exception_ptr failure;
  try {
    auto op = service.erase(range);
    co_await std::move(op);
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  if (failure) {
    setError(describe(failure));
    co_return;
  }
  auto refresh = refreshStorage(life, service);
  co_await std::move(refresh);
}

asio::awaitable<bool> SettingsModel::refreshStorage(Life life, model::MemoryService& service) {
  std::optional<model::StorageReport> report;
  std::exception_ptr failure;
  try {
    auto op = service.storage();
    report = co_await std::move(op);
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return false;
  if (report) setStorage(std::move(*report));
  if (failure) setError(describe(failure));
  co_return true;
}

// ---- Agents ---------------------------------------------------------------------------------

void SettingsModel::toggleConnection(const AgentClient& client) {
  if (pendingClients_.contains(client.id)) return;
  pendingClients_.insert(client.id);
  agentErrors_.erase(client.id);
  Q_EMIT agentsChanged();
  UiTask::spawn(mainThread_,
                [this, life = Life(life_), client](std::stop_token) -> asio::awaitable<void> {
                  if (life.expired()) co_return;
                  model::AgentClientService& agents = *agents_;
                  std::exception_ptr failure;
                  try {
                    if (client.isConnected) {
                      auto op = agents.disconnect(client.id);
                      co_await std::move(op);
                    } else {
                      auto op = agents.connect(client.id);
                      co_await std::move(op);
                    }
                  } catch (...) {
                    failure = std::current_exception();
                  }
                  if (life.expired()) co_return;
                  if (failure) {
                    agentErrors_[client.id] = describe(failure);
                  } else {
                    auto listing = agents.clients();
                    auto clients = co_await std::move(listing);
                    if (life.expired()) co_return;
                    clients_ = std::move(clients);
                  }
                  pendingClients_.erase(client.id);
                  Q_EMIT agentsChanged();
                });
}

void SettingsModel::toggleConnection(const QString& kind) {
  const auto parsed = model::agentKindFromRaw(kind);
  if (!parsed) return;
  for (const AgentClient& c : clients_) {
    if (c.id == *parsed) {
      toggleConnection(c);
      return;
    }
  }
}

void SettingsModel::copyManualConfiguration() {
  desktop_.copyText(agents_->manualConfiguration());
  if (!configCopied_) {
    configCopied_ = true;
    Q_EMIT copiedChanged();
  }
  startCopiedReset(true);
}

void SettingsModel::copyCommand(const QString& command) {
  desktop_.copyText(command);
  if (copiedCommand_ != command) {
    copiedCommand_ = command;
    Q_EMIT copiedChanged();
  }
  startCopiedReset(false);
}

void SettingsModel::startCopiedReset(bool config) {
  // One reset for both indicators: each copy cancels the reset the other left waiting.
  copiedTask_.cancel();
  copiedTask_ = UiTask::spawn(mainThread_,
                              [this, &clock = clock_, life = Life(life_),
                               config](std::stop_token stop) -> asio::awaitable<void> {
                                auto sleep = clock.sleepFor(copiedReset, stop);
                                const bool waited = co_await std::move(sleep);
                                if (!waited || life.expired() || stop.stop_requested()) co_return;
                                if (config) {
                                  configCopied_ = false;
                                } else {
                                  copiedCommand_.reset();
                                }
                                Q_EMIT copiedChanged();
                              });
}

void SettingsModel::changeCommandLine() {
  if (isChangingCommandLine_) return;
  isChangingCommandLine_ = true;
  Q_EMIT commandLineChanged();
  setError(std::nullopt);
  UiTask::spawn(mainThread_, [this, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
    if (life.expired()) co_return;
    model::AgentClientService& agents = *agents_;
    std::exception_ptr failure;
    try {
      if (commandLine_ == model::CommandLineToolState::installed) {
        auto op = agents.uninstallCommandLine();
        co_await std::move(op);
      } else {
        auto op = agents.installCommandLine();
        co_await std::move(op);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (life.expired()) co_return;
    if (failure) setError(describe(failure));
    auto reading = agents.commandLineState();
    const auto state = co_await std::move(reading);
    if (life.expired()) co_return;
    commandLine_ = state;
    isChangingCommandLine_ = false;
    Q_EMIT commandLineChanged();
  });
}

void SettingsModel::showInFiles() {
  const QString path = dataFolderPath();
  const QFileInfo info(path);
  if (info.exists()) {
    desktop_.showItem(info.absoluteFilePath());
  } else {
    desktop_.openFolder(info.absolutePath());
  }
}

// ---- Texts for the panes --------------------------------------------------------------------

QVariantList SettingsModel::excludedAppList() const {
  QVariantList list;
  for (const AppRef& app : settings_.excludedApps) {
    list << QVariantMap{{QStringLiteral("id"), app.bundleID},
                        {QStringLiteral("name"), app.name},
                        {QStringLiteral("help"), QStringLiteral("Stop excluding ") + app.name}};
  }
  return list;
}

QVariantList SettingsModel::addableAppList() const {
  QVariantList list;
  for (const AppRef& app : addableApps())
    list << QVariantMap{{QStringLiteral("id"), app.bundleID}, {QStringLiteral("name"), app.name}};
  return list;
}

QString SettingsModel::usageText() const {
  return SettingsTexts::usage(storage_, settings_.storageLimitGigabytes);
}
QString SettingsModel::averageText() const { return SettingsTexts::averagePerDay(storage_); }

QVariantList SettingsModel::storageSegments() const {
  const auto shares = SettingsTexts::storageShares(storage_);
  const std::array<std::int64_t, 3> bytes{storage_ ? storage_->screensBytes : 0,
                                          storage_ ? storage_->textBytes : 0,
                                          storage_ ? storage_->previewsBytes : 0};
  static const std::array<const char*, 3> labels{"Screens", "Text", "Previews"};
  static const std::array<const char*, 3> colours{"toviButter", "toviStorageText",
                                                  "toviStoragePreviews"};
  QVariantList list;
  for (std::size_t i = 0; i < 3; ++i) {
    list << QVariantMap{{QStringLiteral("share"), shares[i]},
                        {QStringLiteral("label"), QString::fromUtf8(labels[i])},
                        {QStringLiteral("bytes"), ToviFormat::bytes(bytes[i])},
                        {QStringLiteral("colour"), QString::fromUtf8(colours[i])}};
  }
  return list;
}

QVariantList SettingsModel::clientRows() const {
  QVariantList list;
  for (const AgentClient& c : clients_) {
    const auto error = agentErrors_.find(c.id);
    list << QVariantMap{
        {QStringLiteral("kind"), model::rawValue(c.id)},
        {QStringLiteral("name"), c.name},
        {QStringLiteral("status"), SettingsTexts::agentStatus(c)},
        {QStringLiteral("button"), SettingsTexts::agentButton(c)},
        {QStringLiteral("pending"), pendingClients_.contains(c.id)},
        {QStringLiteral("error"), error == agentErrors_.end() ? QString() : error->second}};
  }
  return list;
}

QString SettingsModel::commandLineStatus() const {
  return SettingsTexts::commandLineStatus(commandLine_, commandLinePath());
}
QString SettingsModel::commandLineButton() const {
  return SettingsTexts::commandLineButton(commandLine_);
}

QVariantList SettingsModel::sectionRows() const {
  QVariantList list;
  for (SettingsSection s : allSettingsSections) {
    list << QVariantMap{{QStringLiteral("id"), rawValue(s)},
                        {QStringLiteral("title"), title(s)},
                        {QStringLiteral("glyph"), glyph(s)},
                        {QStringLiteral("main"), s != SettingsSection::about}};
  }
  return list;
}

QVariantList SettingsModel::captureIntervalChoices() const {
  QVariantList list;
  for (auto v : model::captureIntervalChoices)
    list << choice(static_cast<int>(v), SettingsTexts::captureInterval(v));
  return list;
}

QVariantList SettingsModel::compressionChoices() const {
  QVariantList list;
  for (auto c : model::allCompressions) list << choice(model::rawValue(c), model::title(c));
  return list;
}

QVariantList SettingsModel::fullQualityDayChoices() const {
  QVariantList list;
  for (auto v : model::fullQualityDayChoices)
    list << choice(static_cast<int>(v), SettingsTexts::fullQualityDays(v));
  return list;
}

QVariantList SettingsModel::lighterCopyMonthChoices() const {
  return optionalChoices(model::lighterCopyMonthChoices, SettingsTexts::lighterCopyMonths);
}

QVariantList SettingsModel::afterLighterCopyChoices() const {
  QVariantList list;
  for (auto a : model::allAfterLighterCopy) list << choice(model::rawValue(a), model::title(a));
  return list;
}

QVariantList SettingsModel::storageLimitChoices() const {
  return optionalChoices(model::storageLimitChoices, SettingsTexts::storageLimit);
}

QVariantList SettingsModel::agentHistoryChoices() const {
  return optionalChoices(model::agentHistoryChoices, SettingsTexts::agentHistory);
}

QVariantList SettingsModel::exampleCommands() const {
  QVariantList list;
  for (const auto& [command, meaning] : kExamples) {
    list << QVariantMap{{QStringLiteral("command"), QString::fromUtf8(command)},
                        {QStringLiteral("meaning"), QString::fromUtf8(meaning)}};
  }
  return list;
}

}  // namespace tovi::ui
