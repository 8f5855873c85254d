// The update controller and the model it drives, with an updater that records what it is asked.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <cstdlib>
#include <stdexcept>

#include "tovi/log/log.h"
#include "tovi/shell/update_controller.h"
#include "tovi/ui/updates/software_update_model.h"

namespace {

using namespace tovi::shell;
using tovi::model::SoftwareUpdateOffer;
using tovi::model::SoftwareUpdatePhase;
using tovi::ui::SoftwareUpdateModel;

// Updater whose start throws when failStart is set, whose checkForUpdates only counts calls, and
// whose two toggles and last check time are plain fields the tests preset and read back.
struct FakeUpdater : Updater {
  bool failStart = false;
  int checks = 0;
  bool autoChecks = false;
  bool autoDownloads = true;
  // The tests build their expected UpToDate and Failed phases from this value, so it is the time
  // the controller should pass on from the updater.
  std::optional<QDateTime> last = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
  void start() override {
    // The text "no feed" is what the first test expects to find after "Updater did not start: ".
    if (failStart) throw std::runtime_error("no feed");
  }
  void checkForUpdates() override { ++checks; }
  bool automaticallyChecks() const override { return autoChecks; }
  void setAutomaticallyChecks(bool on) override { autoChecks = on; }
  bool automaticallyDownloads() const override { return autoDownloads; }
  void setAutomaticallyDownloads(bool on) override { autoDownloads = on; }
  std::optional<QDateTime> lastUpdateCheck() const override { return last; }
  std::optional<QString> feedUrl() const override {
    return QStringLiteral("https://updates.example/feed");
  }
};

class Updates : public ::testing::Test {
 protected:
  // SetUp runs for every test with a fresh QTemporaryDir, so nothing one test writes under the
  // config directory reaches the next.
  void SetUp() override {
    ASSERT_TRUE(config_.isValid());
    setenv("XDG_CONFIG_HOME", config_.path().toUtf8().constData(), 1);
  }
  // Builds a controller over model_ with the given release key, a factory that makes a FakeUpdater
  // and keeps its raw pointer in updater_ while the controller takes ownership, and a notifier
  // that records "id|title|body". Then it starts the controller.
  void startWith(std::optional<QString> key, bool failStart = false) {
    controller_ = std::make_unique<UpdateController>(
        model_, key,
        [this, failStart](UpdateController&) {
          auto u = std::make_unique<FakeUpdater>();
          u->failStart = failStart;
          updater_ = u.get();
          return u;
        },
        [this](const QString& id, const QString& title, const QString& body) {
          notified_.push_back(id + "|" + title + "|" + body);
        });
    controller_->start();
  }
  // An item for the given version with one HTML note line; the other fields are empty or zero.
  static UpdateItem item(const QString& version) {
    return {version, QStringLiteral("<ul><li>Faster</li></ul>"), {}, 0, {}};
  }

  QTemporaryDir config_;
  SoftwareUpdateModel model_;
  std::unique_ptr<UpdateController> controller_;
  FakeUpdater* updater_ = nullptr;
  std::vector<QString> notified_;
};

// Runs twice over the same model_, replacing controller_ each time. Either way the controller is
// not running, says why in the log, and leaves the phase set beforehand. The model shows checks on
// and installs off, and check is a no-op.
TEST_F(Updates, WithoutAReleaseKeyOrAWorkingUpdaterUpdatesStayOff) {
  for (bool failStart : {false, true}) {
    tovi::log::Capture log("Updates");
    SoftwareUpdateModel fresh;
    model_.setPhase(SoftwareUpdatePhase::UpToDate{});
    // A key is passed only when failStart is true, so the first pass covers the missing key and
    // the second the failing start.
    startWith(failStart ? std::optional<QString>("key") : std::nullopt, failStart);
    EXPECT_FALSE(controller_->running());
    EXPECT_TRUE(log.contains(failStart ? "Updater did not start: no feed"
                                       : "No release key in this build; updates are off"));
    EXPECT_EQ(model_.phase(), SoftwareUpdatePhase(SoftwareUpdatePhase::UpToDate{}));
    EXPECT_TRUE(model_.checksAutomatically());
    EXPECT_FALSE(model_.installsAutomatically());
    model_.actions.check();  // does nothing
  }
}

// One user-started update from check to relaunch. Each callback the controller is handed must be
// called exactly once, at the step where the user's choice or the phase allows it.
TEST_F(Updates, AUserStartedUpdateRunsThroughItsPhases) {
  startWith(QStringLiteral("key"));
  ASSERT_TRUE(controller_->running());
  // With a key and a working updater the model mirrors FakeUpdater's defaults (autoChecks false,
  // autoDownloads true), the opposite of the off state above.
  EXPECT_FALSE(model_.checksAutomatically());
  EXPECT_TRUE(model_.installsAutomatically());
  EXPECT_EQ(model_.phase(), SoftwareUpdatePhase(SoftwareUpdatePhase::UpToDate{updater_->last}));

  model_.actions.check();
  EXPECT_EQ(updater_->checks, 1);
  controller_->userInitiatedCheckStarted();
  EXPECT_TRUE(model_.phase().as<SoftwareUpdatePhase::Checking>());
  int choices = 0;
  // With true as the third argument no notification is sent, since the user is already looking.
  controller_->updateFound(item("1.2"), 0, true, [&] { ++choices; });
  EXPECT_TRUE(notified_.empty());
  ASSERT_TRUE(model_.phase().as<SoftwareUpdatePhase::Available>());
  EXPECT_EQ(model_.menuTitle(), QStringLiteral("Update to Tovi 1.2"));
  // A check while a decision is pending does nothing.
  model_.actions.check();
  EXPECT_EQ(updater_->checks, 1);

  model_.actions.install();
  EXPECT_EQ(choices, 1);
  int cancels = 0;
  controller_->downloadStarted([&] { ++cancels; });
  controller_->expectedContentLength(2000);
  controller_->dataReceived(500);
  // Received bytes add up: 500 + 700 gives 1200 of the 2000 announced.
  controller_->dataReceived(700);
  auto* downloading = model_.phase().as<SoftwareUpdatePhase::Downloading>();
  ASSERT_TRUE(downloading);
  EXPECT_EQ(downloading->received, 1200);
  EXPECT_EQ(downloading->expected, 2000);
  EXPECT_EQ(model_.menuTitle(), QStringLiteral("Updating Tovi…"));
  model_.actions.cancel();
  // The second cancel does not reach the download's cancel callback again, so cancels stays 1.
  model_.actions.cancel();
  EXPECT_EQ(cancels, 1);
  controller_->extractionStarted();
  EXPECT_TRUE(model_.phase().as<SoftwareUpdatePhase::Preparing>());
  // Install was asked for: the relaunch question is answered at once.
  int relaunches = 0;
  // Because install was already chosen, the controller calls the relaunch callback itself instead
  // of holding it.
  controller_->readyToInstallAndRelaunch([&] { ++relaunches; });
  EXPECT_EQ(relaunches, 1);
  controller_->installing(true);
  EXPECT_TRUE(model_.phase().as<SoftwareUpdatePhase::Installing>());
  int acks = 0;
  controller_->installedAndRelaunched([&] { ++acks; });
  EXPECT_EQ(acks, 1);
  EXPECT_TRUE(model_.phase().as<SoftwareUpdatePhase::UpToDate>());
}

// An error during a background check leaves the phase at UpToDate with the last check time, though
// its callback is still called. After userInitiatedCheckStarted the same error becomes Failed with
// the message and that time. Failed has no menu title, and installationDismissed does not clear
// it. Both errors are acknowledged, so acks ends at 2.
TEST_F(Updates, ErrorsShowOnlyWhenTheUserAskedAndSurviveTheDismissal) {
  startWith(QStringLiteral("key"));
  int acks = 0;
  controller_->updaterError(QStringLiteral("offline"), [&] { ++acks; });
  EXPECT_EQ(model_.phase(), SoftwareUpdatePhase(SoftwareUpdatePhase::UpToDate{updater_->last}));
  controller_->userInitiatedCheckStarted();
  controller_->updaterError(QStringLiteral("offline"), [&] { ++acks; });
  EXPECT_EQ(model_.phase(), SoftwareUpdatePhase(SoftwareUpdatePhase::Failed{
                                QStringLiteral("offline"), updater_->last}));
  EXPECT_EQ(model_.menuTitle(), std::nullopt);
  controller_->installationDismissed();
  EXPECT_TRUE(model_.phase().as<SoftwareUpdatePhase::Failed>());
  EXPECT_EQ(acks, 2);
}

TEST_F(Updates, ABackgroundFindIsAnnouncedOncePerVersion) {
  startWith(QStringLiteral("key"));
  controller_->updateFound(item("1.2"), 0, false, [] {});
  // Dismissing 1.2 and finding it again with 1 as the second argument gives Ready but no second
  // announcement.
  controller_->installationDismissed();
  controller_->updateFound(item("1.2"), 1, false, [] {});
  EXPECT_TRUE(model_.phase().as<SoftwareUpdatePhase::Ready>());
  EXPECT_EQ(model_.menuTitle(), QStringLiteral("Relaunch to Update"));
  // 1.3 is a new version, so it is announced. Notification ids are "tovi.update." plus the
  // version.
  controller_->updateFound(item("1.3"), 0, false, [] {});
  ASSERT_EQ(notified_.size(), 2u);
  EXPECT_EQ(
      notified_[0],
      QStringLiteral(
          "tovi.update.1.2|Tovi 1.2 is available|See what changed and update from Settings."));
  EXPECT_TRUE(notified_[1].startsWith(QStringLiteral("tovi.update.1.3|")));
}

// With a choice held from updateFound and a relaunch held from readyToInstallAndRelaunch, the
// first install answers only the relaunch; the second answers the choice.
TEST_F(Updates, InstallAnswersTheHeldRelaunchFirst) {
  startWith(QStringLiteral("key"));
  int choice = 0, relaunch = 0;
  controller_->updateFound(item("2.0"), 1, true, [&] { ++choice; });
  controller_->readyToInstallAndRelaunch([&] { ++relaunch; });
  model_.actions.install();
  EXPECT_EQ(relaunch, 1);
  EXPECT_EQ(choice, 0);
  model_.actions.install();
  EXPECT_EQ(choice, 1);
}

// HTML notes yield list items matched case-insensitively (LI with attributes too), inner tags
// removed, entities such as &amp; left as written. Plain notes lose leading dashes, stars and
// indentation, and blank lines are dropped.
TEST(UpdateOffer, NotesAndSize) {
  const auto html = UpdateController::notes(
      QStringLiteral("<ul><li>First thing</li><LI class=x>Second</li></ul>"), true);
  EXPECT_EQ(html, (std::vector<QString>{"First thing", "Second"}));
  const auto plain =
      UpdateController::notes(QStringLiteral("- dash\n* star\n\n    indented\r\n"), false);
  EXPECT_EQ(plain, (std::vector<QString>{"dash", "star", "indented"}));
  EXPECT_EQ(UpdateController::notes(QStringLiteral("a &amp; <b>b</b>"), true),
            std::vector<QString>{"a &amp; b"});

  // A length of 0 leaves size empty; 42 gives size 42. With "plain-text" as the format, the notes
  // are parsed as plain text.
  const auto none =
      UpdateController::offerFrom({"1.0", std::nullopt, std::nullopt, 0, std::nullopt});
  EXPECT_FALSE(none.size);
  EXPECT_TRUE(none.notes.empty());
  const auto sized = UpdateController::offerFrom(
      {"1.0", QStringLiteral("- x"), QStringLiteral("plain-text"), 42, {}});
  EXPECT_EQ(sized.size, 42);
  EXPECT_EQ(sized.notes, std::vector<QString>{"x"});
}

// An empty TOVI_UPDATE_FEED_URL counts as unset; any other value is returned unchanged. The
// variable is removed afterwards so no later test sees it.
TEST(UpdateOffer, FeedOverrideIgnoresAnEmptyValue) {
  SoftwareUpdateModel model;
  UpdateController controller(model, std::nullopt, {}, {});
  setenv("TOVI_UPDATE_FEED_URL", "", 1);
  EXPECT_EQ(controller.feedUrlOverride(), std::nullopt);
  setenv("TOVI_UPDATE_FEED_URL", "http://127.0.0.1/feed", 1);
  EXPECT_EQ(controller.feedUrlOverride(), QStringLiteral("http://127.0.0.1/feed"));
  unsetenv("TOVI_UPDATE_FEED_URL");
}

// The model starts with checks on. Setting true still tells the updater but emits nothing; setting
// false tells and notifies.
TEST(SoftwareUpdateModelTest, TogglesAlwaysTellTheUpdaterButNotifyOnlyOnChange) {
  SoftwareUpdateModel model;
  std::vector<bool> told;
  model.actions.setChecksAutomatically = [&](bool on) { told.push_back(on); };
  int changes = 0;
  QObject::connect(&model, &SoftwareUpdateModel::checksAutomaticallyChanged, [&] { ++changes; });
  model.setChecksBinding(true);
  model.setChecksBinding(false);
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  EXPECT_EQ(changes, 1);
  int phases = 0;
  QObject::connect(&model, &SoftwareUpdateModel::phaseChanged, [&] { ++phases; });
  SoftwareUpdateOffer offer{"1.0", {}, {}, {}};
  // An equal Downloading phase emits no second phaseChanged; a new received count does, giving 2.
  model.setPhase(SoftwareUpdatePhase::Downloading{offer, 10, {}});
  model.setPhase(SoftwareUpdatePhase::Downloading{offer, 10, {}});
  model.setPhase(SoftwareUpdatePhase::Downloading{offer, 20, {}});
  EXPECT_EQ(phases, 2);
}

}  // namespace
