#include "tovi/ui/settings/settings_model.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "settings_fakes.h"
#include "tovi/model/testing/fake_calls.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi_qt_printers.h"

namespace tovi::ui {
namespace {

using model::AgentClient;
using model::AppRef;
using model::CommandLineToolState;
using model::StorageReport;
using model::ToviSettings;
using testing::FakeAgentService;
using testing::RecordingDesktop;
using namespace std::chrono_literals;
using Kind = AgentClient::Kind;

AgentClient client(Kind kind, bool installed, bool connected) {
  return AgentClient{kind, model::rawValue(kind), installed, connected};
}

std::vector<AgentClient> threeClients(bool codexConnected = false) {
  return {client(Kind::claudeCode, true, false), client(Kind::codex, true, codexConnected),
          client(Kind::cursor, false, false)};
}

ToviSettings stored() {
  ToviSettings s;
  s.excludedApps = {AppRef("org.keepassxc.KeePassXC", "KeePassXC")};
  s.storageLimitGigabytes = 50;
  s.fullQualityDays = 14;
  return s;
}

class SettingsModelTest : public ::testing::Test {
 protected:
  asio::io_context io;
  runtime::ManualClock clock;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>(
          QUrl::fromLocalFile(QDir::tempPath() + "/tovi-no-such-dir/Tovi"));
  std::shared_ptr<FakeAgentService> agents = std::make_shared<FakeAgentService>();
  RecordingDesktop desktop;
  QDateTime now = QDateTime(QDate(2025, 3, 12), QTime(15, 20), QTimeZone::utc());
  std::unique_ptr<SettingsModel> model;

  void SetUp() override { make(); }
  void TearDown() override { model.reset(); }

  void make(bool erasePresented = false) {
    model = std::make_unique<SettingsModel>(
        memory, agents, desktop, io.get_executor(), clock, SettingsSection::general, erasePresented,
        SettingsIdentity{QStringLiteral("app.tovi.Tovi"), 4242}, [this] { return now; });
  }
  void poll() {
    io.restart();
    io.poll();
  }
  void advance(runtime::Clock::duration d) {
    poll();
    clock.advance(d);
    poll();
  }
  void run(asio::awaitable<void> op) {
    asio::co_spawn(io, std::move(op), asio::detached);
    poll();
  }
  // Loads with the stored settings, a report, three agents and no tool.
  void loadFully() {
    run(model->load());
    memory->settingsCalls.resolve(0, stored());
    poll();
    memory->storageCalls.resolve(0, StorageReport{});
    poll();
    agents->clientsCalls.resolve(0, threeClients());
    poll();
    agents->stateCalls.resolve(0, CommandLineToolState::notInstalled);
    poll();
    ASSERT_TRUE(model->ready());
  }
};

TEST_F(SettingsModelTest, AFailedReadNeverWritesTheDefaultsOverTheStoredSettings) {
  run(model->load());
  memory->settingsCalls.fail(0, std::runtime_error("The memory could not be opened."));
  poll();
  EXPECT_FALSE(model->ready());
  EXPECT_EQ(model->error(), QString("The memory could not be opened."));
  EXPECT_EQ(memory->storageCalls.count(), 0u);
  // The agents and the tool are read all the same.
  agents->clientsCalls.resolve(0, threeClients());
  poll();
  agents->stateCalls.resolve(0, CommandLineToolState::installed);
  poll();
  EXPECT_EQ(model->clients().size(), 3u);

  // Edits and the close write nothing.
  model->setIsRecording(false);
  model->removeExcludedApp("com.1password.1password");
  advance(1s);
  run(model->flush());
  EXPECT_EQ(memory->updateCalls.count(), 0u);

  // The next show reads again; from then on edits are saved.
  run(model->load());
  ASSERT_EQ(memory->settingsCalls.count(), 2u);
  memory->settingsCalls.resolve(1, stored());
  poll();
  EXPECT_TRUE(model->ready());
  EXPECT_EQ(model->settings(), stored());
  memory->storageCalls.resolve(0, StorageReport{});
  poll();
  // The error of the failed read stays until something replaces it.
  EXPECT_EQ(model->error(), QString("The memory could not be opened."));
  model->setIsRecording(false);
  advance(300ms);
  ASSERT_EQ(memory->updateCalls.count(), 1u);
  EXPECT_FALSE(std::get<0>(memory->updateCalls.arguments(0)).isRecording);
  EXPECT_EQ(std::get<0>(memory->updateCalls.arguments(0)).excludedApps, stored().excludedApps);
}

TEST_F(SettingsModelTest, LoadingTwiceAsksOnceAndAFailedReportKeepsTheSettings) {
  run(model->load());
  run(model->load());
  EXPECT_EQ(memory->settingsCalls.count(), 1u);
  memory->settingsCalls.resolve(0, stored());
  poll();
  memory->storageCalls.fail(0, std::runtime_error("No storage figures."));
  poll();
  EXPECT_TRUE(model->ready());
  EXPECT_EQ(model->settings(), stored());
  EXPECT_EQ(model->storage(), std::nullopt);
  EXPECT_EQ(model->error(), QString("No storage figures."));
  run(model->load());
  EXPECT_EQ(memory->settingsCalls.count(), 1u);
}

TEST_F(SettingsModelTest, FiveEditsAHundredMillisecondsApartSaveOnceWithAllOfThem) {
  loadFully();
  model->setIsRecording(false);
  advance(100ms);
  model->setCaptureIntervalSeconds(5);
  advance(100ms);
  model->setCompression("faster");
  advance(100ms);
  model->setStorageLimitGigabytes(0);
  advance(100ms);
  model->setAgentHistoryDays(1);
  advance(299ms);
  EXPECT_EQ(memory->updateCalls.count(), 0u);
  advance(1ms);
  ASSERT_EQ(memory->updateCalls.count(), 1u);
  const ToviSettings sent = std::get<0>(memory->updateCalls.arguments(0));
  EXPECT_FALSE(sent.isRecording);
  EXPECT_EQ(sent.captureIntervalSeconds, 5);
  EXPECT_EQ(sent.compression, ToviSettings::Compression::faster);
  EXPECT_EQ(sent.storageLimitGigabytes, std::nullopt);
  EXPECT_EQ(sent.agentHistoryDays, 1);
  EXPECT_EQ(sent.fullQualityDays, 14);

  // The service reports the login item as it is: off, although the user asked for it.
  memory->updateCalls.resolve(0);
  poll();
  ToviSettings afterwards = sent;
  afterwards.launchAtLogin = false;
  memory->settingsCalls.resolve(1, afterwards);
  poll();
  EXPECT_FALSE(model->settings().launchAtLogin);
  advance(1s);
  EXPECT_EQ(memory->updateCalls.count(), 1u);

  // Writing a field's current value saves all the same.
  model->setFullQualityDays(14);
  advance(300ms);
  EXPECT_EQ(memory->updateCalls.count(), 2u);
}

TEST_F(SettingsModelTest, TheCloseSavesOnlyAPendingEditAtOnce) {
  loadFully();
  run(model->flush());
  EXPECT_EQ(memory->updateCalls.count(), 0u);

  model->setIsRecording(false);
  advance(100ms);
  run(model->flush());
  ASSERT_EQ(memory->updateCalls.count(), 1u);
  EXPECT_FALSE(std::get<0>(memory->updateCalls.arguments(0)).isRecording);
  // The debounced save it replaced does not follow.
  advance(1s);
  EXPECT_EQ(memory->updateCalls.count(), 1u);

  // A failed update shows its text and keeps the edit; the next success clears it.
  memory->updateCalls.fail(0, std::runtime_error("The disk is full."));
  poll();
  EXPECT_EQ(model->error(), QString("The disk is full."));
  EXPECT_FALSE(model->settings().isRecording);
  model->setIsRecording(true);
  advance(300ms);
  memory->updateCalls.resolve(1);
  poll();
  EXPECT_EQ(model->error(), std::nullopt);
}

TEST_F(SettingsModelTest, ASaveWaitingWhenTheModelGoesSendsNothing) {
  loadFully();
  model->setIsRecording(false);
  model.reset();
  advance(1s);
  EXPECT_EQ(memory->updateCalls.count(), 0u);
}

TEST_F(SettingsModelTest, EraseAsksOnceAndErasesExactlyTheLastHour) {
  make(true);
  loadFully();
  EXPECT_TRUE(model->showEraseConfirmation());
  model->confirmErase();
  poll();
  EXPECT_FALSE(model->showEraseConfirmation());
  ASSERT_EQ(memory->eraseCalls.count(), 1u);
  EXPECT_EQ(std::get<0>(memory->eraseCalls.arguments(0)),
            model::DateRange(now.addSecs(-3600), now));
  memory->eraseCalls.resolve(0);
  poll();
  StorageReport after;
  after.usedBytes = 1500;
  memory->storageCalls.resolve(1, after);
  poll();
  EXPECT_EQ(model->storage(), after);
  EXPECT_EQ(model->usageText(), "1.5 KB of 50 GB");

  // A failed erase shows its text and reads no report.
  model->setShowEraseConfirmation(true);
  model->confirmErase();
  poll();
  memory->eraseCalls.fail(1, std::runtime_error("Erasing failed."));
  poll();
  EXPECT_EQ(model->error(), QString("Erasing failed."));
  EXPECT_EQ(memory->storageCalls.count(), 2u);
}

TEST_F(SettingsModelTest, ConnectErrorsShowUnderTheirOwnAgentOnly) {
  loadFully();
  model->toggleConnection(model->clients()[0]);
  model->toggleConnection(model->clients()[0]);  // still running: nothing
  model->toggleConnection(model->clients()[1]);
  poll();
  ASSERT_EQ(agents->connectCalls.count(), 2u);
  EXPECT_EQ(std::get<0>(agents->connectCalls.arguments(0)), Kind::claudeCode);
  EXPECT_EQ(std::get<0>(agents->connectCalls.arguments(1)), Kind::codex);
  EXPECT_EQ(model->pendingClients(), (std::set<Kind>{Kind::claudeCode, Kind::codex}));

  agents->connectCalls.fail(0, std::runtime_error("Could not update /home/u/.claude.json: The file "
                                                  "changed while Tovi was editing it. Try again."));
  poll();
  EXPECT_EQ(model->pendingClients(), std::set<Kind>{Kind::codex});
  agents->connectCalls.resolve(1);
  poll();
  agents->clientsCalls.resolve(1, threeClients(true));
  poll();
  EXPECT_TRUE(model->pendingClients().empty());
  EXPECT_EQ(model->clients(), threeClients(true));
  ASSERT_EQ(model->agentErrors().size(), 1u);
  EXPECT_TRUE(model->agentErrors()
                  .at(Kind::claudeCode)
                  .startsWith("Could not update /home/u/.claude.json"));
  EXPECT_EQ(model->error(), std::nullopt);

  const QVariantList rows = model->clientRows();
  EXPECT_EQ(rows[0].toMap()["error"].toString(), model->agentErrors().at(Kind::claudeCode));
  EXPECT_EQ(rows[1].toMap()["error"].toString(), "");
  EXPECT_EQ(rows[1].toMap()["button"].toString(), "Disconnect");
  EXPECT_EQ(rows[2].toMap()["status"].toString(), "Not installed");
  EXPECT_EQ(rows[2].toMap()["button"].toString(), "");

  // The connected agent disconnects; the next toggle of the failed one clears its error at once.
  model->toggleConnection(model->clients()[1]);
  model->toggleConnection(model->clients()[0]);
  poll();
  EXPECT_EQ(agents->disconnectCalls.count(), 1u);
  EXPECT_TRUE(model->agentErrors().empty());
}

TEST_F(SettingsModelTest, TheCommandLineChangeRunsOnceAndFollowsTheState) {
  loadFully();
  model->changeCommandLine();
  model->changeCommandLine();
  poll();
  EXPECT_EQ(agents->installCalls.count(), 1u);
  EXPECT_TRUE(model->isChangingCommandLine());
  agents->installCalls.fail(0, std::runtime_error("Administrator rights were refused."));
  poll();
  EXPECT_EQ(model->error(), QString("Administrator rights were refused."));
  agents->stateCalls.resolve(1, CommandLineToolState::installed);
  poll();
  EXPECT_FALSE(model->isChangingCommandLine());
  EXPECT_EQ(model->commandLineStatus(), "Ready in any terminal, at /usr/local/bin/tovi");
  EXPECT_EQ(model->commandLineButton(), "Remove");
  model->changeCommandLine();
  poll();
  EXPECT_EQ(model->error(), std::nullopt);
  EXPECT_EQ(agents->uninstallCalls.count(), 1u);
}

TEST_F(SettingsModelTest, CopyIndicatorsTurnOffTwoSecondsAfterTheLatestCopy) {
  loadFully();
  model->copyCommand("tovi stats");
  advance(1500ms);
  model->copyCommand("tovi stats");
  advance(1900ms);
  EXPECT_EQ(model->copiedCommand(), QString("tovi stats"));
  advance(100ms);
  EXPECT_EQ(model->copiedCommand(), std::nullopt);

  model->copyManualConfiguration();
  advance(2s);
  EXPECT_FALSE(model->configCopied());
  EXPECT_EQ(desktop.copied, QStringList({"tovi stats", "tovi stats", "{\"mcpServers\":{}}"}));
}

TEST_F(SettingsModelTest, AddableAppsAreRunningUnexcludedOthersOnceByName) {
  loadFully();
  desktop.running = {{"org.gnome.gedit", "gamma", 10},
                     {"org.keepassxc.KeePassXC", "KeePassXC", 11},
                     {"app.tovi.Tovi", "Tovi", 12},
                     {"xterm", "XTerm", 4242},
                     {"firefox-esr", "Alpha", 13},
                     {"firefox-esr", "Firefox again", 14},
                     {"", "No id", 15},
                     {"org.gnome.Nautilus", "", 16},
                     {"org.kde.kate", "beta", 17}};
  EXPECT_EQ(model->addableApps(),
            (std::vector<AppRef>{AppRef("firefox-esr", "Alpha"), AppRef("org.kde.kate", "beta"),
                                 AppRef("org.gnome.gedit", "gamma")}));

  // Adding under an identifier already listed changes nothing and saves nothing.
  model->addExcludedApp(AppRef("org.keepassxc.KeePassXC", "Other name"));
  advance(1s);
  EXPECT_EQ(memory->updateCalls.count(), 0u);
  model->addExcludedApp(AppRef("org.kde.kate", "beta"));
  EXPECT_EQ(model->settings().excludedApps.back(), AppRef("org.kde.kate", "beta"));
  EXPECT_EQ(model->addableApps().size(), 2u);
  model->removeExcludedApp("org.kde.kate");
  model->removeExcludedApp("not.listed");
  EXPECT_EQ(model->settings().excludedApps, stored().excludedApps);
  advance(300ms);
  EXPECT_EQ(memory->updateCalls.count(), 1u);
}

TEST_F(SettingsModelTest, ChoosingADesktopEntryExcludesItsIdAndName) {
  loadFully();
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return dir.filePath(name);
  };
  struct Case {
    QString file;
    QByteArray text;
    std::optional<AppRef> added;
  };
  const std::vector<Case> cases{
      {"org.gnome.Calculator.desktop",
       "[Desktop Entry]\nName[de]=Rechner\nName=Calculator\n[Desktop Action x]\nName=New\n",
       AppRef("org.gnome.Calculator", "Calculator")},
      {"nameless.desktop", "[Desktop Entry]\nExec=nameless\n", AppRef("nameless", "nameless")},
      {"notes.txt", "[Desktop Entry]\nName=Notes\n", std::nullopt},
      {"broken.desktop", "Name=Broken\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto before = model->settings().excludedApps;
    model->addApplicationAt(QUrl::fromLocalFile(write(c.file, c.text)).toString());
    auto expected = before;
    if (c.added) expected.push_back(*c.added);
    EXPECT_EQ(model->settings().excludedApps, expected) << c.file.toStdString();
  }
}

TEST_F(SettingsModelTest, ShowInFilesOpensTheParentOfAMissingFolder) {
  model->showInFiles();
  EXPECT_TRUE(desktop.shown.isEmpty());
  EXPECT_EQ(desktop.opened, QStringList{QDir::tempPath() + "/tovi-no-such-dir"});
}

TEST(SettingsTexts, PickerLabelsAndSections) {
  EXPECT_EQ(SettingsTexts::captureInterval(1), "1 second");
  EXPECT_EQ(SettingsTexts::captureInterval(10), "10 seconds");
  EXPECT_EQ(SettingsTexts::lighterCopyMonths(1), "1 month");
  EXPECT_EQ(SettingsTexts::lighterCopyMonths(12), "12 months");
  EXPECT_EQ(SettingsTexts::lighterCopyMonths(std::nullopt), "Forever");
  EXPECT_EQ(SettingsTexts::storageLimit(std::nullopt), "No limit");
  EXPECT_EQ(SettingsTexts::agentHistory(1), "1 day");
  EXPECT_EQ(SettingsTexts::agentHistory(std::nullopt), "All history");
  for (SettingsSection s : allSettingsSections) EXPECT_EQ(settingsSectionFromRaw(rawValue(s)), s);
  EXPECT_EQ(settingsSectionFromRaw("Storage"), std::nullopt);
  EXPECT_EQ(title(SettingsSection::about), "About Tovi");
}

TEST(SettingsTexts, StorageSummaryAndBar) {
  struct Case {
    std::optional<std::int64_t> used;  // none: no report
    std::optional<std::int64_t> limit;
    QString text;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, "0 B used"},
                                         {std::nullopt, 20, "0 B of 20 GB"},
                                         {999, std::nullopt, "999 B used"},
                                         {1500, std::nullopt, "1.5 KB used"},
                                         {2000000, std::nullopt, "2 MB used"},
                                         {3400000000, 20, "3.4 GB of 20 GB"}}) {
    std::optional<StorageReport> report;
    if (c.used) {
      report = StorageReport();
      report->usedBytes = *c.used;
    }
    EXPECT_EQ(SettingsTexts::usage(report, c.limit), c.text);
  }
  EXPECT_EQ(SettingsTexts::averagePerDay(std::nullopt), "About 0 B a day");

  StorageReport r;
  r.usedBytes = 9;  // shares come from the three kinds, not from the used bytes
  r.screensBytes = 2000000000;
  r.textBytes = 500000000;
  const auto shares = SettingsTexts::storageShares(r);
  EXPECT_DOUBLE_EQ(SettingsTexts::segmentWidth(shares[0], 300), 240);
  EXPECT_DOUBLE_EQ(SettingsTexts::segmentWidth(shares[1], 300), 60);
  EXPECT_DOUBLE_EQ(SettingsTexts::segmentWidth(shares[2], 300), 0);
  EXPECT_EQ(SettingsTexts::storageShares(StorageReport{}), (std::array<double, 3>{0, 0, 0}));
  // Counts near the 64-bit limit do not overflow their sum.
  StorageReport huge;
  huge.screensBytes = huge.textBytes = INT64_MAX;
  EXPECT_DOUBLE_EQ(SettingsTexts::storageShares(huge)[0], 0.5);
}

}  // namespace
}  // namespace tovi::ui
