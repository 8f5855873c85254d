#pragma once
// Drives the software updater's user interface: mirrors every step of checking, downloading and
// installing into the SoftwareUpdateModel that Settings and the menu show, gives the model its
// actions, and announces each new version found by a background check once.
//
// The updater itself (feed, signature check, download, installation) sits behind `Updater`. A
// build without a release signing key has no updater at all: updates come with the package
// manager, and the model keeps its initial values.
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tovi/model/software_update.h"

namespace tovi::ui {
class SoftwareUpdateModel;
}

namespace tovi::shell {

// What the updater offers.
struct UpdateItem {
  QString displayVersion;
  std::optional<QString> description;
  std::optional<QString> descriptionFormat;  // "plain-text", or HTML when anything else or absent
  std::int64_t contentLength = 0;            // 0: unknown
  std::optional<QDateTime> date;
};

class Updater {
 public:
  virtual ~Updater() = default;
  // Throws std::exception when the updater cannot start.
  virtual void start() = 0;
  virtual void checkForUpdates() = 0;
  virtual bool automaticallyChecks() const = 0;
  virtual void setAutomaticallyChecks(bool on) = 0;
  virtual bool automaticallyDownloads() const = 0;
  virtual void setAutomaticallyDownloads(bool on) = 0;
  virtual std::optional<QDateTime> lastUpdateCheck() const = 0;
  virtual std::optional<QString> feedUrl() const = 0;
};

class UpdateController : public QObject {
  Q_OBJECT

 public:
  using Reply = std::function<void()>;  // answers with the install choice, the only one used
  using Acknowledge = std::function<void()>;
  // Posts a notification at once when notifications are allowed (identifier, title, body).
  using Notify = std::function<void(const QString&, const QString&, const QString&)>;
  using MakeUpdater = std::function<std::unique_ptr<Updater>(UpdateController&)>;

  UpdateController(tovi::ui::SoftwareUpdateModel& model, std::optional<QString> releaseKey,
                   MakeUpdater makeUpdater, Notify notify, QObject* parent = nullptr);
  ~UpdateController() override;

  std::function<void()> revealInSettings;
  void start();
  bool running() const { return updater_ != nullptr; }

  // What the updater reports, on the main thread.
  void permissionRequested(
      const std::function<void(bool checkAutomatically, bool sendProfile)>& reply);
  void userInitiatedCheckStarted();
  void updateFound(const UpdateItem& item, int stage, bool userInitiated, Reply reply);
  void noUpdateFound(const Acknowledge& acknowledge);
  void updaterError(const QString& message, const Acknowledge& acknowledge);
  void downloadStarted(std::function<void()> cancel);
  void expectedContentLength(std::int64_t length);
  void dataReceived(std::int64_t length);
  void extractionStarted();
  void readyToInstallAndRelaunch(Reply reply);
  void installing(bool applicationTerminated);
  void installedAndRelaunched(const Acknowledge& acknowledge);
  void bringUpdateIntoView();
  void installationDismissed();
  // The feed address to use instead of the configured one: TOVI_UPDATE_FEED_URL when not empty.
  std::optional<QString> feedUrlOverride() const;

  static tovi::model::SoftwareUpdateOffer offerFrom(const UpdateItem& item);
  static std::vector<QString> notes(const QString& text, bool isHTML);

 private:
  void install();
  void showDownload();
  void notifyOnce(const tovi::model::SoftwareUpdateOffer& offer);

  tovi::ui::SoftwareUpdateModel& model_;
  std::optional<QString> releaseKey_;
  MakeUpdater makeUpdater_;
  Notify notify_;
  std::unique_ptr<Updater> updater_;
  std::optional<tovi::model::SoftwareUpdateOffer> offer_;
  Reply pendingChoice_;
  Reply pendingRelaunch_;
  std::function<void()> cancelDownload_;
  std::int64_t received_ = 0;
  std::optional<std::int64_t> expected_;
  bool installRequested_ = false;
  bool userInitiatedCheck_ = false;
};

}  // namespace tovi::shell
