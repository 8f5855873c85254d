/*
 * Implements the three pane models of the settings window. The Storage and Privacy panes read the
 * shared settings document and re-signal its changed(); Privacy changes it only through edit,
 * which also schedules the save. Storage and Agents read their services in coroutines that hold a
 * weak life token, so results arriving after the model went are dropped without touching it.
 * Agents tracks which agents have a toggle under way and their last errors, allows one
 * command-line install or removal at a time, and shares one timer that clears the copied
 * indicators after copiedReset.
 */
#include "tovi/ui/settings/settings_panes.h"

#include <QtCore/QCollator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "tovi/log/log.h"
#include "tovi/ui/common/format.h"
#include "tovi/ui/settings/settings_texts.h"

namespace tovi::ui {

using model::AgentClient;
using model::AppRef;

namespace {

const log::Category kLog{"Settings"};

// The Name of a desktop entry's [Desktop Entry] group (not a translated Name[xx]).
std::optional<QString> desktopEntryName(const QString& path) {
  QFile file(path);
  // An unreadable file gives nullopt, which makes the caller ignore it.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  bool inEntry = false;
  bool sawEntry = false;
  std::optional<QString> name;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    // Any group header switches the state; only lines in a [Desktop Entry] group are read, and
    // reading stops at the next other group.
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      sawEntry = sawEntry || inEntry;
      continue;
    }
    // The first Name found wins; later lines are skipped.
    if (!inEntry || name) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // eq > 0 requires a key before '='; a translated key such as Name[fr] does not equal "Name"
    // and is skipped.
    if (eq > 0 && line.left(eq).trimmed() == QLatin1String("Name"))
      name = line.mid(eq + 1).trimmed();
  }
  // No [Desktop Entry] group gives nullopt; a group without Name gives an empty string, for which
  // the caller uses the id.
  if (!sawEntry) return std::nullopt;
  return name.value_or(QString());
}

// The example commands with their meanings, shown in this order in the Agents pane.
const std::array<std::pair<const char*, const char*>, 3> kExamples{{
    {"tovi search invoice today", "Find something you saw today"},
    {"tovi activity", "Time per app, site, and kind of work today"},
    {"tovi stats", "Storage used and frames kept"},
}};

}  // namespace

// ---- Storage --------------------------------------------------------------------------------

StoragePaneModel::StoragePaneModel(std::shared_ptr<model::MemoryService> service,
                                   const SettingsDocument& document, SettingsDesktop& desktop,
                                   QObject* parent)
    : QObject(parent), service_(std::move(service)), document_(document), desktop_(desktop) {
  // The usage text names the storage limit.
  connect(&document_, &SettingsDocument::changed, this, &StoragePaneModel::changed);
}

StoragePaneModel::~StoragePaneModel() = default;

// An equal report does not signal.
void StoragePaneModel::setReport(std::optional<model::StorageReport> report) {
  if (report == report_) return;
  report_ = std::move(report);
  Q_EMIT changed();
}

// Returns false only when the model went during the read; a failed read still returns true so
// callers carry on.
asio::awaitable<bool> StoragePaneModel::refresh() {
  Life life(life_);
  model::MemoryService& service = *service_;
  std::optional<model::StorageReport> report;
  std::exception_ptr failure;
  try {
    auto op = service.storage();
    report = co_await std::move(op);
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return false;
  // On failure the report is left as it was, so the last figures stay on screen.
  if (report) setReport(std::move(*report));
  if (failure) {
    const QString text = describeFailure(failure);
    kLog.error("Reading the storage figures failed: " + text.toStdString());
    Q_EMIT failed(text);
  }
  co_return true;
}

asio::awaitable<void> StoragePaneModel::erase(model::DateRange range) {
  // The service outlives every window: an erase that has begun is carried out even when the
  // window goes meanwhile; only its refresh and error text are dropped. (A reference, not an
  // owner: a call parked in the service must not keep the service alive.)
  Life life(life_);
  model::MemoryService& service = *service_;
  std::exception_ptr failure;
  try {
    auto op = service.erase(range);
    co_await std::move(op);
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  if (failure) {
    const QString text = describeFailure(failure);
    kLog.error("Erasing the last hour failed: " + text.toStdString());
    Q_EMIT failed(text);
    co_return;
  }
  // The figures are read again only after a successful erase.
  auto op = refresh();
  co_await std::move(op);
}

QString StoragePaneModel::usageText() const {
  // The storage limit comes from the shown settings, so the text follows an unsaved limit change.
  return SettingsTexts::usage(report_, document_.settings().storageLimitGigabytes);
}
QString StoragePaneModel::averageText() const { return SettingsTexts::averagePerDay(report_); }

// One entry each for screens, text and previews in that order; without a report every byte count
// is 0 and every share 0. The colour names are passed on as they are.
QVariantList StoragePaneModel::storageSegments() const {
  const auto shares = SettingsTexts::storageShares(report_);
  const std::array<std::int64_t, 3> bytes{report_ ? report_->screensBytes : 0,
                                          report_ ? report_->textBytes : 0,
                                          report_ ? report_->previewsBytes : 0};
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

// The service gives the data folder as a URL; this is its local path.
QString StoragePaneModel::dataFolderPath() const { return service_->dataDirectory().toLocalFile(); }

void StoragePaneModel::showInFiles() {
  const QFileInfo info(dataFolderPath());
  // An existing data folder is selected in the file manager; a missing one opens its parent
  // directory instead, so /a/b/data missing opens /a/b.
  if (info.exists()) {
    desktop_.showItem(info.absoluteFilePath());
  } else {
    desktop_.openFolder(info.absolutePath());
  }
}

// ---- Privacy --------------------------------------------------------------------------------

PrivacyPaneModel::PrivacyPaneModel(SettingsDocument& document, SettingsDesktop& desktop,
                                   SettingsIdentity identity, QObject* parent)
    : QObject(parent), document_(document), desktop_(desktop), identity_(std::move(identity)) {
  connect(&document_, &SettingsDocument::changed, this, &PrivacyPaneModel::changed);
}

std::vector<AppRef> PrivacyPaneModel::addableApps() const {
  QSet<QString> excluded;
  for (const AppRef& app : document_.settings().excludedApps) excluded.insert(app.bundleID);
  std::vector<AppRef> found;
  QSet<QString> seen;
  for (const RunningApplication& app : desktop_.runningApplications()) {
    // A pid of 0 means unknown and never matches this process.
    if (app.pid != 0 && app.pid == identity_.ownPid) continue;
    // Entries lacking an id or a name cannot be shown or matched, so they are left out.
    if (app.id.isEmpty() || app.name.isEmpty()) continue;
    // This application, already excluded ids and repeated ids are skipped; the first window's name
    // is kept for an id.
    if (app.id == identity_.ownAppId || excluded.contains(app.id) || seen.contains(app.id))
      continue;
    seen.insert(app.id);
    found.emplace_back(app.id, app.name);
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Locale-aware comparison ignoring case; the stable sort keeps the window manager's order among
  // equal names.
  std::stable_sort(found.begin(), found.end(), [&collator](const AppRef& a, const AppRef& b) {
    return collator.compare(a.name, b.name) < 0;
  });
  return found;
}

void PrivacyPaneModel::addExcludedApp(const AppRef& app) {
  const auto& list = document_.settings().excludedApps;
  // An id already excluded makes no edit and so schedules no save.
  if (std::any_of(list.begin(), list.end(),
                  [&](const AppRef& a) { return a.bundleID == app.bundleID; }))
    return;
  // edit runs the change at once, so the lambda may capture app by reference.
  document_.edit([&app](model::ToviSettings& s) { s.excludedApps.push_back(app); });
}

void PrivacyPaneModel::addExcludedApp(const QString& bundleID, const QString& name) {
  addExcludedApp(AppRef(bundleID, name));
}

// An id not in the list still goes through edit, which records no change but schedules a save.
void PrivacyPaneModel::removeExcludedApp(const QString& bundleID) {
  document_.edit([&bundleID](model::ToviSettings& s) {
    std::erase_if(s.excludedApps, [&](const AppRef& a) { return a.bundleID == bundleID; });
  });
}

void PrivacyPaneModel::addApplicationAt(const QString& pathOrUrl) {
  const QUrl url(pathOrUrl);
  // Takes a file URL or a plain path.
  const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
  const QFileInfo info(path);
  // Only an existing regular file with the exact lower-case suffix "desktop" is accepted.
  if (info.suffix() != QLatin1String("desktop") || !info.isFile()) return;
  const auto name = desktopEntryName(path);
  if (!name) return;
  // completeBaseName drops only the last suffix: "org.example.App.desktop" gives
  // "org.example.App".
  const QString id = info.completeBaseName();
  if (id.isEmpty()) return;
  addExcludedApp(AppRef(id, name->isEmpty() ? id : *name));
}

QVariantList PrivacyPaneModel::excludedAppList() const {
  QVariantList list;
  for (const AppRef& app : document_.settings().excludedApps) {
    list << QVariantMap{{QStringLiteral("id"), app.bundleID},
                        {QStringLiteral("name"), app.name},
                        {QStringLiteral("help"), QStringLiteral("Stop excluding ") + app.name}};
  }
  return list;
}

QVariantList PrivacyPaneModel::addableAppList() const {
  QVariantList list;
  for (const AppRef& app : addableApps())
    list << QVariantMap{{QStringLiteral("id"), app.bundleID}, {QStringLiteral("name"), app.name}};
  return list;
}

// ---- Agents ---------------------------------------------------------------------------------

AgentsPaneModel::AgentsPaneModel(std::shared_ptr<model::AgentClientService> agents,
                                 SettingsDesktop& desktop, asio::any_io_executor mainThread,
                                 runtime::Clock& clock, QObject* parent)
    : QObject(parent),
      agents_(std::move(agents)),
      desktop_(desktop),
      mainThread_(std::move(mainThread)),
      clock_(clock) {}

// Stops a waiting reset of the copied indicators.
AgentsPaneModel::~AgentsPaneModel() { copiedTask_.cancel(); }

QString AgentsPaneModel::commandLinePath() const { return agents_->commandLinePath(); }

void AgentsPaneModel::setClients(std::vector<AgentClient> clients) {
  if (clients == clients_) return;
  clients_ = std::move(clients);
  Q_EMIT agentsChanged();
}

void AgentsPaneModel::setCommandLine(model::CommandLineToolState state) {
  if (state == commandLine_) return;
  commandLine_ = state;
  Q_EMIT commandLineChanged();
}

// The agents and the link state are read one after the other; each result is dropped if the model
// went meanwhile.
asio::awaitable<bool> AgentsPaneModel::refresh() {
  Life life(life_);
  model::AgentClientService& agents = *agents_;
  auto listing = agents.clients();
  auto clients = co_await std::move(listing);
  if (life.expired()) co_return false;
  setClients(std::move(clients));
  auto reading = agents.commandLineState();
  const auto state = co_await std::move(reading);
  if (life.expired()) co_return false;
  // A change of the link under way reads the state itself when it ends.
  if (!isChangingCommandLine_) setCommandLine(state);
  co_return true;
}

void AgentsPaneModel::toggleConnection(const AgentClient& client) {
  // One toggle per agent at a time; a second press while it runs is ignored.
  if (pendingClients_.contains(client.id)) return;
  pendingClients_.insert(client.id);
  // The old error is cleared so the row shows only the pending state.
  agentErrors_.erase(client.id);
  Q_EMIT agentsChanged();
  UiTask::spawn(mainThread_,
                [this, life = Life(life_), client](std::stop_token) -> asio::awaitable<void> {
                  if (life.expired()) co_return;
                  model::AgentClientService& agents = *agents_;
                  std::exception_ptr failure;
                  try {
                    // The direction comes from the snapshot: a connected agent is disconnected,
                    // any other connected.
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
                    // The error stays on that agent's row until its next toggle.
                    agentErrors_[client.id] = describeFailure(failure);
                    kLog.error("Changing the connection of " + client.name.toStdString() +
                               " failed: " + agentErrors_[client.id].toStdString());
                  } else {
                    auto listing = agents.clients();
                    auto clients = co_await std::move(listing);
                    if (life.expired()) co_return;
                    // Set directly rather than through setClients, since agentsChanged follows
                    // below in any case.
                    clients_ = std::move(clients);
                  }
                  pendingClients_.erase(client.id);
                  Q_EMIT agentsChanged();
                });
}

void AgentsPaneModel::toggleConnection(const QString& kind) {
  // An unknown kind or an agent not in the current list is ignored.
  const auto parsed = model::agentKindFromRaw(kind);
  if (!parsed) return;
  for (const AgentClient& c : clients_) {
    if (c.id == *parsed) {
      toggleConnection(c);
      return;
    }
  }
}

void AgentsPaneModel::copyManualConfiguration() {
  desktop_.copyText(agents_->manualConfiguration());
  // The flag signals only when it turns on; the reset timer restarts on every copy.
  if (!configCopied_) {
    configCopied_ = true;
    Q_EMIT copiedChanged();
  }
  startCopiedReset(true);
}

void AgentsPaneModel::copyCommand(const QString& command) {
  desktop_.copyText(command);
  // Copying the same command again does not re-signal but restarts the reset timer.
  if (copiedCommand_ != command) {
    copiedCommand_ = command;
    Q_EMIT copiedChanged();
  }
  startCopiedReset(false);
}

void AgentsPaneModel::startCopiedReset(bool config) {
  // One reset for both indicators: each copy cancels the reset the other left waiting.
  copiedTask_.cancel();
  copiedTask_ = UiTask::spawn(mainThread_,
                              [this, &clock = clock_, life = Life(life_),
                               config](std::stop_token stop) -> asio::awaitable<void> {
                                auto sleep = clock.sleepFor(copiedReset, stop);
                                const bool waited = co_await std::move(sleep);
                                if (!waited || life.expired() || stop.stop_requested()) co_return;
                                // Each reset clears only the indicator of the copy that started
                                // it.
                                if (config) {
                                  configCopied_ = false;
                                } else {
                                  copiedCommand_.reset();
                                }
                                Q_EMIT copiedChanged();
                              });
}

void AgentsPaneModel::changeCommandLine() {
  // One install or removal at a time; the busy flag also makes refresh leave the state alone.
  if (isChangingCommandLine_) return;
  isChangingCommandLine_ = true;
  Q_EMIT commandLineChanged();
  Q_EMIT errorCleared();
  UiTask::spawn(mainThread_, [this, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
    if (life.expired()) co_return;
    model::AgentClientService& agents = *agents_;
    std::exception_ptr failure;
    try {
      // Installed means remove; any other state means install.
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
    // A failure still reads the state again, so the status shows what the link really is.
    if (failure) {
      const QString text = describeFailure(failure);
      kLog.error("Changing the command-line link failed: " + text.toStdString());
      Q_EMIT failed(text);
    }
    auto reading = agents.commandLineState();
    const auto state = co_await std::move(reading);
    if (life.expired()) co_return;
    // The new state and the end of the busy flag go out in one commandLineChanged.
    commandLine_ = state;
    isChangingCommandLine_ = false;
    Q_EMIT commandLineChanged();
  });
}

QVariantList AgentsPaneModel::clientRows() const {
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

QString AgentsPaneModel::commandLineStatus() const {
  return SettingsTexts::commandLineStatus(commandLine_, commandLinePath());
}
QString AgentsPaneModel::commandLineButton() const {
  return SettingsTexts::commandLineButton(commandLine_);
}

QVariantList AgentsPaneModel::exampleCommands() const {
  QVariantList list;
  // Built fresh from the fixed table on each call.
  for (const auto& [command, meaning] : kExamples) {
    list << QVariantMap{{QStringLiteral("command"), QString::fromUtf8(command)},
                        {QStringLiteral("meaning"), QString::fromUtf8(meaning)}};
  }
  return list;
}

}  // namespace tovi::ui
