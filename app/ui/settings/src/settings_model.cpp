/*
 * Joins the settings window's parts: owns the document and the three pane models, turns their
 * failures into one error text, and runs loading, following, closing and erasing on the
 * main-thread executor. show loads the settings, then the storage figures, then the agents, and
 * starts following the recorder status stream. Every status after the first reads the settings and
 * the storage figures again. close stops following and sends any pending edits. Each spawned task
 * holds a weak life token and does nothing once the model is gone.
 */
#include "tovi/ui/settings/settings_model.h"

#include <utility>

namespace tovi::ui {

namespace {

// One picker entry as a map with "value" and "label" keys for QML.
QVariantMap choice(const QVariant& value, const QString& label) {
  return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// None is offered as value 0, which the document's setters turn back into none: nullopt becomes
// value 0 with the label the text function gives for none, such as "Forever".
template <class Range, class Label>
QVariantList optionalChoices(const Range& values, Label label) {
  QVariantList list;
  for (const auto& v : values) list << choice(static_cast<int>(v.value_or(0)), label(v));
  return list;
}

}  // namespace

// The document is built before the storage and privacy panes, which take a reference to it.
SettingsModel::SettingsModel(std::shared_ptr<model::MemoryService> service,
                             std::shared_ptr<model::AgentClientService> agents,
                             SettingsDesktop& desktop, asio::any_io_executor mainThread,
                             runtime::Clock& clock, SettingsSection section,
                             bool eraseConfirmationPresented, SettingsIdentity identity, Now now,
                             QObject* parent)
    : QObject(parent),
      service_(service),
      mainThread_(mainThread),
      now_(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })),
      document_(std::make_unique<SettingsDocument>(service, mainThread, clock)),
      storage_(std::make_unique<StoragePaneModel>(service, *document_, desktop)),
      privacy_(std::make_unique<PrivacyPaneModel>(*document_, desktop, std::move(identity))),
      agents_(std::make_unique<AgentsPaneModel>(std::move(agents), desktop, mainThread, clock)),
      section_(section),
      showEraseConfirmation_(eraseConfirmationPresented) {
  // Document, storage and agents failures all land in the one error text; the last one shown wins.
  const auto fail = [this](const QString& text) { setError(text); };
  connect(document_.get(), &SettingsDocument::readyChanged, this, &SettingsModel::readyChanged);
  connect(document_.get(), &SettingsDocument::failed, this, fail);
  // A successful save clears the error text, as does the agents pane starting a command-line
  // change.
  connect(document_.get(), &SettingsDocument::saved, this, [this] { setError(std::nullopt); });
  connect(storage_.get(), &StoragePaneModel::failed, this, fail);
  connect(agents_.get(), &AgentsPaneModel::failed, this, fail);
  connect(agents_.get(), &AgentsPaneModel::errorCleared, this, [this] { setError(std::nullopt); });
}

// Stops the follow task and drops the stream it waits on.
SettingsModel::~SettingsModel() {
  followTask_.cancel();
  statusStream_.reset();
}

void SettingsModel::setSection(SettingsSection section) {
  if (section == section_) return;
  section_ = section;
  Q_EMIT sectionChanged();
}

// An unknown or differently cased section name is ignored.
void SettingsModel::setSectionRaw(const QString& raw) {
  if (const auto section = settingsSectionFromRaw(raw)) setSection(*section);
}

void SettingsModel::setShowEraseConfirmation(bool shown) {
  if (shown == showEraseConfirmation_) return;
  showEraseConfirmation_ = shown;
  Q_EMIT showEraseConfirmationChanged();
}

// nullopt clears the text; setting the same text again does not signal.
void SettingsModel::setError(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  Q_EMIT errorChanged();
}

// Storage figures are read only after the settings read succeeds; the agents are read either way
// unless the model went during the storage read.
asio::awaitable<void> SettingsModel::load() {
  Life life(life_);
  auto reading = document_->read();
  const bool read = co_await std::move(reading);
  if (life.expired()) co_return;
  if (read) {
    auto refresh = storage_->refresh();
    if (!co_await std::move(refresh)) co_return;
  }
  auto agents = agents_->refresh();
  co_await std::move(agents);
}

asio::awaitable<void> SettingsModel::flush() {
  auto op = document_->flush();
  co_await std::move(op);
}

// The load task is not kept, so it cannot be cancelled; its life check keeps it from running for a
// destroyed model. follow is called every time but starts only once.
void SettingsModel::show() {
  UiTask::spawn(mainThread_, [this, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
    if (life.expired()) co_return;
    auto op = load();
    co_await std::move(op);
  });
  follow();
}

void SettingsModel::follow() {
  // Only one stream and task at a time; close clears the stream so a later show follows again.
  if (statusStream_) return;
  statusStream_ = std::shared_ptr<model::AsyncStream<model::RecorderStatus>>(service_->status());
  // The task waits on the stream, which the model owns: dropping the stream ends a waiting task,
  // and every step checks the stop first, so the stream is never used after it went.
  followTask_ = UiTask::spawn(mainThread_,
                              [this, stream = statusStream_.get(),
                               life = Life(life_)](std::stop_token stop) -> asio::awaitable<void> {
                                // The stream starts with the status as it is: only what follows is
                                // news.
                                bool first = true;
                                while (!stop.stop_requested() && !life.expired()) {
                                  auto next = stream->next();
                                  const auto status = co_await std::move(next);
                                  // An empty status means the stream ended, which also ends the
                                  // task.
                                  if (!status || stop.stop_requested() || life.expired()) co_return;
                                  if (std::exchange(first, false)) continue;
                                  auto reading = document_->read();
                                  const bool read = co_await std::move(reading);
                                  if (stop.stop_requested() || life.expired()) co_return;
                                  // As in load, the storage figures follow only a successful
                                  // settings read.
                                  if (read) {
                                    auto refresh = storage_->refresh();
                                    co_await std::move(refresh);
                                  }
                                }
                              });
}

// Following stops before the flush, so no status-driven read runs beside the final save.
void SettingsModel::close() {
  followTask_.cancel();
  statusStream_.reset();
  UiTask::spawn(mainThread_, [this, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
    if (life.expired()) co_return;
    auto op = flush();
    co_await std::move(op);
  });
}

void SettingsModel::confirmErase() {
  setShowEraseConfirmation(false);
  // The range runs from eraseLastHourSeconds before now up to now: with 3600 seconds and now
  // 14:30:00 it covers 13:30:00 to 14:30:00.
  const QDateTime end = now_();
  const model::DateRange range(end.addSecs(-eraseLastHourSeconds), end);
  // The pane model goes with the window; the erase itself is the service's and runs on.
  UiTask::spawn(
      mainThread_,
      [pane = storage_.get(), range, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
        if (life.expired()) co_return;
        auto op = pane->erase(range);
        co_await std::move(op);
      });
}

// ---- Choices --------------------------------------------------------------------------------

QVariantList SettingsModel::sectionRows() const {
  QVariantList list;
  for (SettingsSection s : allSettingsSections) {
    // "main" is false only for About, which the sidebar shows apart.
    list << QVariantMap{{QStringLiteral("id"), rawValue(s)},
                        {QStringLiteral("title"), title(s)},
                        {QStringLiteral("glyph"), glyph(s)},
                        {QStringLiteral("main"), s != SettingsSection::about}};
  }
  return list;
}

QVariantList SettingsModel::captureIntervalChoices() const {
  QVariantList list;
  // Values are ints so QML can hand them straight back to the int setters.
  for (auto v : model::captureIntervalChoices)
    list << choice(static_cast<int>(v), SettingsTexts::captureInterval(v));
  return list;
}

QVariantList SettingsModel::compressionChoices() const {
  QVariantList list;
  // The value is the raw string that setCompression parses back.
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
  // As with compression, the raw string round-trips through setAfterLighterCopy.
  for (auto a : model::allAfterLighterCopy) list << choice(model::rawValue(a), model::title(a));
  return list;
}

QVariantList SettingsModel::storageLimitChoices() const {
  return optionalChoices(model::storageLimitChoices, SettingsTexts::storageLimit);
}

QVariantList SettingsModel::agentHistoryChoices() const {
  return optionalChoices(model::agentHistoryChoices, SettingsTexts::agentHistory);
}

}  // namespace tovi::ui
