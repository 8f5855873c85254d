/*
 * Connects an updater, made by makeUpdater, to the software update model shown in settings. start
 * creates and starts the updater, copies its preferences into the model and installs the model's
 * actions. The updater then reports through this object's callbacks, which move the model through
 * checking, available, downloading, preparing, ready, installing and up to date. Replies the
 * updater hands over are held until the user chooses to install, and install also lets a later
 * relaunch go ahead at once.
 */
#include "tovi/shell/update_controller.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>

#include <cstdlib>

#include "tovi/log/log.h"
#include "tovi/shell/app_paths.h"
#include "tovi/ui/updates/software_update_model.h"

namespace tovi::shell {
namespace {

const tovi::log::Category kLog{"Updates"};
using Phase = tovi::model::SoftwareUpdatePhase;

}  // namespace

UpdateController::UpdateController(tovi::ui::SoftwareUpdateModel& model,
                                   std::optional<QString> releaseKey, MakeUpdater makeUpdater,
                                   Notify notify, QObject* parent)
    : QObject(parent),
      model_(model),
      releaseKey_(std::move(releaseKey)),
      makeUpdater_(std::move(makeUpdater)),
      notify_(std::move(notify)) {}

UpdateController::~UpdateController() = default;

void UpdateController::start() {
  // Without a non-empty release key or a factory, nothing is made and the model gets no actions.
  if (!releaseKey_ || releaseKey_->isEmpty() || !makeUpdater_) {
    kLog.notice("No release key in this build; updates are off");
    return;
  }
  auto updater = makeUpdater_(*this);
  try {
    // If start throws, the updater is dropped and the model is left untouched.
    updater->start();
  } catch (const std::exception& e) {
    kLog.error(std::string("Updater did not start: ") + e.what());
    return;
  }
  updater_ = std::move(updater);
  model_.setChecksAutomatically(updater_->automaticallyChecks());
  model_.setInstallsAutomatically(updater_->automaticallyDownloads());
  model_.setPhase(Phase::UpToDate{updater_->lastUpdateCheck()});

  // Actions live in the model and may run after this controller is gone; the guarded pointer turns
  // them into no-ops then.
  QPointer<UpdateController> self(this);
  tovi::ui::SoftwareUpdateModel::Actions actions;
  actions.check = [self] {
    // A check is ignored while an offer or a relaunch still awaits the user's answer.
    if (self && self->updater_ && !self->pendingChoice_ && !self->pendingRelaunch_)
      self->updater_->checkForUpdates();
  };
  actions.install = [self] {
    if (self) self->install();
  };
  actions.cancel = [self] {
    if (!self || !self->cancelDownload_) return;
    // The callback is moved out and cleared before the call, so a re-entrant cancel finds nothing
    // to call.
    auto cancel = std::move(self->cancelDownload_);
    self->cancelDownload_ = nullptr;
    cancel();
  };
  actions.setChecksAutomatically = [self](bool on) {
    if (self && self->updater_) self->updater_->setAutomaticallyChecks(on);
  };
  actions.setInstallsAutomatically = [self](bool on) {
    if (self && self->updater_) self->updater_->setAutomaticallyDownloads(on);
  };
  model_.actions = std::move(actions);
  kLog.notice("Updater started; feed " +
              updater_->feedUrl().value_or(QStringLiteral("none")).toStdString());
}

void UpdateController::install() {
  // Marked first, so a readyToInstallAndRelaunch that arrives later replies at once; a waiting
  // relaunch is answered before a waiting choice.
  installRequested_ = true;
  Reply reply;
  if (pendingRelaunch_) {
    reply = std::move(pendingRelaunch_);
    pendingRelaunch_ = nullptr;
  } else if (pendingChoice_) {
    reply = std::move(pendingChoice_);
    pendingChoice_ = nullptr;
  }
  if (reply) reply();
}

void UpdateController::permissionRequested(const std::function<void(bool, bool)>& reply) {
  // Answers every permission request at once with true, false, without asking the user.
  reply(true, false);
}

void UpdateController::userInitiatedCheckStarted() {
  userInitiatedCheck_ = true;
  model_.setPhase(Phase::Checking{});
}

void UpdateController::updateFound(const UpdateItem& item, int stage, bool userInitiated,
                                   Reply reply) {
  offer_ = offerFrom(item);
  pendingChoice_ = std::move(reply);
  kLog.notice("Update " + offer_->version.toStdString() + " found, stage " + std::to_string(stage));
  // Only finds from background checks send a notification.
  if (!userInitiated) notifyOnce(*offer_);
  // Stage 0 shows Available; any later stage shows the offer as Ready.
  if (stage != 0)
    model_.setPhase(Phase::Ready{*offer_});
  else
    model_.setPhase(Phase::Available{*offer_});
}

void UpdateController::noUpdateFound(const Acknowledge& acknowledge) {
  model_.setPhase(Phase::UpToDate{QDateTime::currentDateTime()});
  acknowledge();
}

void UpdateController::updaterError(const QString& message, const Acknowledge& acknowledge) {
  kLog.error("Update failed: " + message.toStdString());
  const auto lastChecked = updater_ ? updater_->lastUpdateCheck() : std::nullopt;
  // Failures are shown only when the user checked or asked to install; background failures show as
  // up to date with the last check time.
  if (userInitiatedCheck_ || installRequested_)
    model_.setPhase(Phase::Failed{message, lastChecked});
  else
    model_.setPhase(Phase::UpToDate{lastChecked});
  acknowledge();
}

void UpdateController::downloadStarted(std::function<void()> cancel) {
  cancelDownload_ = std::move(cancel);
  // Counters restart for each download, and the total stays unknown until expectedContentLength
  // arrives.
  received_ = 0;
  expected_.reset();
  showDownload();
}

void UpdateController::expectedContentLength(std::int64_t length) {
  expected_ = length;
  showDownload();
}

void UpdateController::dataReceived(std::int64_t length) {
  // Chunks add up; for example, 3 chunks of 4096 show 12288 received.
  received_ += length;
  showDownload();
}

void UpdateController::showDownload() {
  if (offer_) model_.setPhase(Phase::Downloading{*offer_, received_, expected_});
}

void UpdateController::extractionStarted() {
  // Once extraction starts, the download can no longer be cancelled from the model.
  cancelDownload_ = nullptr;
  if (offer_) model_.setPhase(Phase::Preparing{*offer_});
}

void UpdateController::readyToInstallAndRelaunch(Reply reply) {
  // If the user already chose to install, the relaunch goes ahead without asking again.
  if (installRequested_) {
    reply();
    return;
  }
  pendingRelaunch_ = std::move(reply);
  if (offer_) model_.setPhase(Phase::Ready{*offer_});
}

void UpdateController::installing(bool applicationTerminated) {
  if (offer_) model_.setPhase(Phase::Installing{*offer_});
  kLog.notice(std::string("Installing the update; app terminated: ") +
              (applicationTerminated ? "1" : "0"));
}

void UpdateController::installedAndRelaunched(const Acknowledge& acknowledge) {
  model_.setPhase(Phase::UpToDate{QDateTime::currentDateTime()});
  acknowledge();
}

void UpdateController::bringUpdateIntoView() {
  if (revealInSettings) revealInSettings();
}

void UpdateController::installationDismissed() {
  // Clears every pending reply and flag so the next find starts afresh; a Failed phase stays
  // visible.
  pendingChoice_ = nullptr;
  pendingRelaunch_ = nullptr;
  cancelDownload_ = nullptr;
  installRequested_ = false;
  userInitiatedCheck_ = false;
  offer_.reset();
  if (!model_.phase().as<Phase::Failed>())
    model_.setPhase(Phase::UpToDate{updater_ ? updater_->lastUpdateCheck() : std::nullopt});
}

std::optional<QString> UpdateController::feedUrlOverride() const {
  const char* value = std::getenv("TOVI_UPDATE_FEED_URL");
  // An unset or empty variable means no override.
  if (!value || !*value) return std::nullopt;
  return QString::fromUtf8(value);
}

void UpdateController::notifyOnce(const tovi::model::SoftwareUpdateOffer& offer) {
  QSettings defaults(userDefaultsPath(), QSettings::IniFormat);
  if (defaults.value(QStringLiteral("UpdateNotifiedVersion")).toString() == offer.version) return;
  // Stored first, so a version is never announced twice, whatever becomes of the notification.
  defaults.setValue(QStringLiteral("UpdateNotifiedVersion"), offer.version);
  defaults.sync();
  if (notify_)
    notify_(QStringLiteral("tovi.update.") + offer.version,
            QStringLiteral("Tovi ") + offer.version + " is available",
            QStringLiteral("See what changed and update from Settings."));
}

tovi::model::SoftwareUpdateOffer UpdateController::offerFrom(const UpdateItem& item) {
  tovi::model::SoftwareUpdateOffer offer;
  offer.version = item.displayVersion;
  // Any format but plain-text, including none, is read as HTML.
  const bool isHTML = item.descriptionFormat.value_or(QString()) != QStringLiteral("plain-text");
  offer.notes = notes(item.description.value_or(QString()), isHTML);
  // A length of 0 leaves the size unknown.
  if (item.contentLength != 0) offer.size = item.contentLength;
  offer.releasedAt = item.date;
  return offer;
}

// For example, "<ul><li>Faster search</li><li>- Fix crash</li></ul>" becomes "Faster search" and
// "Fix crash". List items turn into breaks, other tags vanish, empty pieces are skipped and one
// bullet marker is cut.
std::vector<QString> UpdateController::notes(const QString& text, bool isHTML) {
  QString s = text;
  if (isHTML) {
    static const QRegularExpression lineTags(QStringLiteral("<(li|p|br)[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    s.replace(lineTags, QStringLiteral("\n"));
    s.replace(tags, QString());
  }
  // Vertical tab, form feed, NEL and the Unicode line and paragraph separators also split lines.
  static const QRegularExpression breaks(
      QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
  std::vector<QString> out;
  for (const QString& piece : s.split(breaks, Qt::SkipEmptyParts)) {
    // Horizontal white space only: line breaks are already gone.
    qsizetype begin = 0, end = piece.size();
    auto horizontal = [](QChar c) { return c.isSpace() || c == QChar(0x00A0); };
    while (begin < end && horizontal(piece[begin])) ++begin;
    while (end > begin && horizontal(piece[end - 1])) --end;
    QString line = piece.mid(begin, end - begin);
    if (line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* ")))
      line = line.mid(2);
    if (!line.isEmpty()) out.push_back(line);
  }
  return out;
}

}  // namespace tovi::shell
