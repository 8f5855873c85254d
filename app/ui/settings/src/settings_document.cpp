/*
 * Keeps the settings window's editable copy of the stored settings and writes the user's edits
 * back through the memory service. Each edit is diffed against what is shown into a
 * SettingsChanges record that holds only the changed fields and the excluded apps added or
 * removed. pending_ collects edits not yet sent and sending_ those in flight, and rebase shows
 * pending over sending over the last stored settings, so a fresh read never hides an unsaved edit.
 * Edits are recorded and saved only after a first successful read. A save waits out a debounce, or
 * runs at once through flush, and applies only the changes to a fresh read of the stored settings,
 * so values changed elsewhere in other fields survive.
 */
#include "tovi/ui/settings/settings_document.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "tovi/log/log.h"
#include "tovi/ui/settings/settings_texts.h"

namespace tovi::ui {

using model::AppRef;
using model::ToviSettings;

namespace {

const log::Category kLog{"Settings"};

// The pickers send 0 for "none": any value of 0 or below becomes nullopt, so 0 → none and 3 → 3.
std::optional<std::int64_t> noneWhenZero(int value) {
  if (value <= 0) return std::nullopt;
  return value;
}

// Only a field whose value differs gets a value, so an untouched field stays empty and appliedTo
// leaves the stored value alone.
template <class T>
void noteChange(std::optional<T>& slot, const T& before, const T& after) {
  if (before != after) slot = after;
}

// The later change wins; an empty later slot keeps the earlier change.
template <class T>
void takeLater(std::optional<T>& slot, const std::optional<T>& later) {
  if (later) slot = later;
}

template <class T>
void applyTo(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

// Matches by bundleID only; names are not compared.
bool listed(const std::vector<AppRef>& apps, const QString& id) {
  return std::any_of(apps.begin(), apps.end(), [&](const AppRef& a) { return a.bundleID == id; });
}

}  // namespace

// Rethrows to reach what(); an exception not derived from std::exception gets the fixed text. A
// std::exception whose what() is empty yields an empty string, which save replaces.
QString describeFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("Something went wrong.");
}

// ---- Changes --------------------------------------------------------------------------------

SettingsChanges SettingsChanges::between(const ToviSettings& before, const ToviSettings& after) {
  SettingsChanges c;
  noteChange(c.isRecording, before.isRecording, after.isRecording);
  noteChange(c.launchAtLogin, before.launchAtLogin, after.launchAtLogin);
  noteChange(c.captureIntervalSeconds, before.captureIntervalSeconds, after.captureIntervalSeconds);
  noteChange(c.compression, before.compression, after.compression);
  noteChange(c.fullQualityDays, before.fullQualityDays, after.fullQualityDays);
  noteChange(c.lighterCopyMonths, before.lighterCopyMonths, after.lighterCopyMonths);
  noteChange(c.afterLighterCopy, before.afterLighterCopy, after.afterLighterCopy);
  noteChange(c.storageLimitGigabytes, before.storageLimitGigabytes, after.storageLimitGigabytes);
  noteChange(c.agentHistoryDays, before.agentHistoryDays, after.agentHistoryDays);
  // An added app is one whose id is in after but not in before, each id once; a removed id is one
  // in before but not in after. An app kept under the same id with a new name counts as neither.
  for (const AppRef& app : after.excludedApps)
    if (!listed(before.excludedApps, app.bundleID) && !listed(c.excludedAdded, app.bundleID))
      c.excludedAdded.push_back(app);
  for (const AppRef& app : before.excludedApps)
    if (!listed(after.excludedApps, app.bundleID) &&
        std::find(c.excludedRemoved.begin(), c.excludedRemoved.end(), app.bundleID) ==
            c.excludedRemoved.end())
      c.excludedRemoved.push_back(app.bundleID);
  return c;
}

// Folds a later record on top of this one so that applying the result equals applying both in
// order.
void SettingsChanges::add(const SettingsChanges& later) {
  takeLater(isRecording, later.isRecording);
  takeLater(launchAtLogin, later.launchAtLogin);
  takeLater(captureIntervalSeconds, later.captureIntervalSeconds);
  takeLater(compression, later.compression);
  takeLater(fullQualityDays, later.fullQualityDays);
  takeLater(lighterCopyMonths, later.lighterCopyMonths);
  takeLater(afterLighterCopy, later.afterLighterCopy);
  takeLater(storageLimitGigabytes, later.storageLimitGigabytes);
  takeLater(agentHistoryDays, later.agentHistoryDays);
  for (const QString& id : later.excludedRemoved) {
    // Removing an id this record adds cancels the addition instead of recording a removal: adding
    // X and then removing X leaves neither.
    if (listed(excludedAdded, id)) {
      std::erase_if(excludedAdded, [&](const AppRef& a) { return a.bundleID == id; });
      continue;
    }
    if (std::find(excludedRemoved.begin(), excludedRemoved.end(), id) == excludedRemoved.end())
      excludedRemoved.push_back(id);
  }
  // A later addition drops any earlier removal of the same id: removing X and then adding X leaves
  // only the addition.
  for (const AppRef& app : later.excludedAdded) {
    std::erase(excludedRemoved, app.bundleID);
    if (!listed(excludedAdded, app.bundleID)) excludedAdded.push_back(app);
  }
}

// Removals run before additions, and an addition skips an id already stored, so applying the same
// record twice changes nothing more.
ToviSettings SettingsChanges::appliedTo(ToviSettings stored) const {
  applyTo(stored.isRecording, isRecording);
  applyTo(stored.launchAtLogin, launchAtLogin);
  applyTo(stored.captureIntervalSeconds, captureIntervalSeconds);
  applyTo(stored.compression, compression);
  applyTo(stored.fullQualityDays, fullQualityDays);
  applyTo(stored.lighterCopyMonths, lighterCopyMonths);
  applyTo(stored.afterLighterCopy, afterLighterCopy);
  applyTo(stored.storageLimitGigabytes, storageLimitGigabytes);
  applyTo(stored.agentHistoryDays, agentHistoryDays);
  for (const QString& id : excludedRemoved)
    std::erase_if(stored.excludedApps, [&](const AppRef& a) { return a.bundleID == id; });
  for (const AppRef& app : excludedAdded)
    if (!listed(stored.excludedApps, app.bundleID)) stored.excludedApps.push_back(app);
  return stored;
}

// True when every field is unset and both lists are empty, by comparison with a default record.
bool SettingsChanges::empty() const { return *this == SettingsChanges{}; }

// ---- Document -------------------------------------------------------------------------------

SettingsDocument::SettingsDocument(std::shared_ptr<model::MemoryService> service,
                                   asio::any_io_executor mainThread, runtime::Clock& clock,
                                   QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      mainThread_(std::move(mainThread)),
      clock_(clock) {}

// Stops a debounced save that is still waiting; edits not yet flushed are not sent from here.
SettingsDocument::~SettingsDocument() { saveTask_.cancel(); }

void SettingsDocument::show(ToviSettings settings) {
  // Signals only on a real difference, so an unchanged read or edit does not refresh the panes.
  if (settings == settings_) return;
  settings_ = std::move(settings);
  Q_EMIT changed();
}

void SettingsDocument::rebase(ToviSettings stored) {
  stored_ = std::move(stored);
  // Layering example: stored interval 5, an in-flight save setting 10 and a pending edit setting 2
  // shows 2; once the save finishes and sending_ is cleared, the pending 2 still shows over the
  // new stored value.
  show(pending_.appliedTo(sending_.appliedTo(stored_)));
}

asio::awaitable<bool> SettingsDocument::read() {
  // A read already under way: a second caller does not wait and gets whether a read has ever
  // succeeded.
  if (reading_) co_return ready_;
  reading_ = true;
  // The weak token expires when the document is destroyed; it is checked after each suspension
  // before members are touched.
  Life life(life_);
  model::MemoryService& service = *service_;
  std::optional<ToviSettings> read;
  QString failure;
  try {
    auto op = service.settings();
    read = co_await std::move(op);
  } catch (...) {
    failure = describeFailure(std::current_exception());
  }
  if (life.expired()) co_return false;
  reading_ = false;
  // A failed read keeps the shown settings and the ready flag as they were.
  if (!read) {
    kLog.error("Reading the settings failed: " + failure.toStdString());
    Q_EMIT failed(failure);
    co_return false;
  }
  rebase(std::move(*read));
  // The first successful read sets ready once; from then on edits are recorded and saved.
  if (!ready_) {
    ready_ = true;
    Q_EMIT readyChanged();
  }
  co_return true;
}

void SettingsDocument::edit(const std::function<void(ToviSettings&)>& change) {
  ToviSettings next = settings_;
  change(next);
  // Before the stored settings were read an edit is only shown: the read replaces it.
  if (ready_) pending_.add(SettingsChanges::between(settings_, next));
  show(std::move(next));
  scheduleSave();
}

// Each edit cancels the waiting save and starts a new one, so a run of quick edits sends one save
// after saveDebounce of quiet.
void SettingsDocument::scheduleSave() {
  if (!ready_) return;
  saveTask_.cancel();
  // Tells flush that there is something to send.
  savePending_ = true;
  saveTask_ = UiTask::spawn(
      mainThread_,
      [this, &clock = clock_, life = Life(life_)](std::stop_token stop) -> asio::awaitable<void> {
        auto sleep = clock.sleepFor(saveDebounce, stop);
        const bool waited = co_await std::move(sleep);
        // The sleep gives false when stopped; a cancelled or outlived wait sends nothing.
        if (!waited || life.expired() || stop.stop_requested()) co_return;
        auto op = save();
        co_await std::move(op);
      });
}

// Sends at once and waits for it, so the caller can await the write; does nothing before a
// successful read or when no edit waits.
asio::awaitable<void> SettingsDocument::flush() {
  if (!ready_ || !savePending_) co_return;
  saveTask_.cancel();
  saveTask_ = UiTask();
  auto op = save();
  co_await std::move(op);
}

asio::awaitable<void> SettingsDocument::save() {
  // Pending changes move into sending_ before the first suspension, so edits made during the save
  // start a new pending_ and the shown settings still include the in-flight ones.
  savePending_ = false;
  const SettingsChanges changes = std::exchange(pending_, {});
  sending_.add(changes);
  // Counts overlapping saves; sending_ is cleared only when the last one ends.
  ++saving_;
  Life life(life_);
  model::MemoryService& service = *service_;
  // The stored settings as they are now, with only the user's changes made to them.
  QString failure;
  std::optional<ToviSettings> stored;
  try {
    auto reading = service.settings();
    stored = co_await std::move(reading);
    // The changes go onto the settings just read, not onto stored_, so values stored meanwhile by
    // others are kept.
    auto op = service.update(changes.appliedTo(*stored));
    co_await std::move(op);
  } catch (...) {
    failure = describeFailure(std::current_exception());
    if (failure.isEmpty()) failure = QStringLiteral("Something went wrong.");
  }
  if (life.expired()) co_return;
  if (--saving_ == 0) sending_ = {};
  if (!failure.isEmpty()) {
    // The edits stay on screen, waiting for the next save.
    kLog.error("Saving the settings failed: " + failure.toStdString());
    // The failed changes go back under the edits made meanwhile, which win: a failed save setting
    // interval 10 with a pending edit setting 2 leaves 2 pending.
    SettingsChanges unsaved = changes;
    unsaved.add(pending_);
    pending_ = std::move(unsaved);
    // When the read succeeded but the update failed, the fresher read becomes the base.
    if (stored) stored_ = *stored;
    rebase(stored_);
    Q_EMIT failed(failure);
    co_return;
  }
  Q_EMIT saved();
  // What the service keeps may differ from what was sent (a login item the desktop refused).
  std::optional<ToviSettings> after;
  try {
    auto op = service.settings();
    after = co_await std::move(op);
  } catch (...) {
    kLog.error("Reading the settings after a save failed: " +
               describeFailure(std::current_exception()).toStdString());
  }
  if (life.expired()) co_return;
  // If the read after the save fails, the shown base is the changes applied to the read taken just
  // before the update.
  rebase(after ? std::move(*after) : changes.appliedTo(*stored));
}

// ---- Fields ---------------------------------------------------------------------------------

QString SettingsDocument::compression() const { return model::rawValue(settings_.compression); }
QString SettingsDocument::afterLighterCopy() const {
  return model::rawValue(settings_.afterLighterCopy);
}

void SettingsDocument::setLaunchAtLogin(bool on) {
  edit([on](ToviSettings& s) { s.launchAtLogin = on; });
}
void SettingsDocument::setIsRecording(bool on) {
  edit([on](ToviSettings& s) { s.isRecording = on; });
}
void SettingsDocument::setCaptureIntervalSeconds(int seconds) {
  edit([seconds](ToviSettings& s) { s.captureIntervalSeconds = seconds; });
}
// An unknown raw string is ignored and makes no edit.
void SettingsDocument::setCompression(const QString& raw) {
  if (const auto c = model::compressionFromRaw(raw))
    edit([c](ToviSettings& s) { s.compression = *c; });
}
void SettingsDocument::setFullQualityDays(int days) {
  edit([days](ToviSettings& s) { s.fullQualityDays = days; });
}
void SettingsDocument::setLighterCopyMonths(int months) {
  // 0 from the picker means no limit on the months; see noneWhenZero.
  edit([months](ToviSettings& s) { s.lighterCopyMonths = noneWhenZero(months); });
}
void SettingsDocument::setAfterLighterCopy(const QString& raw) {
  if (const auto a = model::afterLighterCopyFromRaw(raw))
    edit([a](ToviSettings& s) { s.afterLighterCopy = *a; });
}
void SettingsDocument::setStorageLimitGigabytes(int gigabytes) {
  edit([gigabytes](ToviSettings& s) { s.storageLimitGigabytes = noneWhenZero(gigabytes); });
}
void SettingsDocument::setAgentHistoryDays(int days) {
  edit([days](ToviSettings& s) { s.agentHistoryDays = noneWhenZero(days); });
}

}  // namespace tovi::ui
