/*
 * Drives SettingsModel against a fake memory service, a fake agent service and a recording
 * desktop. A manual clock sets the time, and a single io_context runs only when a test polls it.
 * Each service call stays pending until the test resolves or fails it by index, so every test
 * picks the order in which answers arrive and checks which calls the model makes in between,
 * including the 300 ms save debounce and the read that comes before each save. The last tests
 * check SettingsChanges, which records an edit field by field and applies it to freshly read
 * settings, and the pure text helpers.
 */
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

// Builds an agent whose name is the kind's raw value, so a test only has to say whether it is
// installed and connected.
AgentClient client(Kind kind, bool installed, bool connected) {
  return AgentClient{kind, model::rawValue(kind), installed, connected};
}

// Covers all three rows the pane can show: installed but not connected, installed with the given
// connection, and not installed.
std::vector<AgentClient> threeClients(bool codexConnected = false) {
  return {client(Kind::claudeCode, true, false), client(Kind::codex, true, codexConnected),
          client(Kind::cursor, false, false)};
}

// The settings the fake memory holds in most tests. The 50 GB limit appears in the usage texts,
// and the one excluded app is what the addable lists leave out.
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
  // Points at a folder that does not exist, so showing it must fall back to its parent.
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>(
          QUrl::fromLocalFile(QDir::tempPath() + "/tovi-no-such-dir/Tovi"));
  std::shared_ptr<FakeAgentService> agents = std::make_shared<FakeAgentService>();
  RecordingDesktop desktop;
  // A fixed time handed to the model through its last constructor argument, so the erased hour can
  // be compared exactly.
  QDateTime now = QDateTime(QDate(2025, 3, 12), QTime(15, 20), QTimeZone::utc());
  std::unique_ptr<SettingsModel> model;

  void SetUp() override { make(); }
  void TearDown() override { model.reset(); }

  // erasePresented opens the model with the erase confirmation already showing. The identity's id
  // and process number 4242 are what the addable-apps test expects to be left out of the running
  // list.
  void make(bool erasePresented = false) {
    model = std::make_unique<SettingsModel>(
        memory, agents, desktop, io.get_executor(), clock, SettingsSection::general, erasePresented,
        SettingsIdentity{QStringLiteral("app.tovi.Tovi"), 4242}, [this] { return now; });
  }
  void poll() {
    // An io_context stops once it runs out of work, and a stopped context runs nothing more until
    // it is restarted.
    io.restart();
    io.poll();
  }
  // Polls first so that timers started by earlier edits are armed against the old time, then
  // advances the clock and polls again to run the timers now due.
  void advance(runtime::Clock::duration d) {
    poll();
    clock.advance(d);
    poll();
  }
  void run(asio::awaitable<void> op) {
    asio::co_spawn(io, std::move(op), asio::detached);
    poll();
  }
  SettingsDocument& doc() { return model->document(); }
  StoragePaneModel& storagePane() { return model->storagePane(); }
  PrivacyPaneModel& privacy() { return model->privacyPane(); }
  AgentsPaneModel& agentsPane() { return model->agentsPane(); }
  // A save first reads the stored settings as they are now: answers that read with `current`.
  void answerSaveRead(const ToviSettings& current = stored()) {
    poll();
    ASSERT_GT(memory->settingsCalls.pendingCount(), 0u);
    // Takes the newest settings call, because the save's read is issued after any load reads
    // already recorded.
    memory->settingsCalls.resolve(memory->settingsCalls.count() - 1, current);
    poll();
  }
  // Loads with the stored settings, a report, three agents and no tool.
  void loadFully() {
    run(model->load());
    memory->settingsCalls.resolve(0, stored());
    // The storage report is requested only after the settings arrive, which is why the failed-read
    // test sees no storage call.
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
  // With no settings there are no storage figures either: the report is read only after a
  // successful settings read.
  EXPECT_EQ(memory->storageCalls.count(), 0u);
  // The agents and the tool are read all the same.
  agents->clientsCalls.resolve(0, threeClients());
  poll();
  agents->stateCalls.resolve(0, CommandLineToolState::installed);
  poll();
  EXPECT_EQ(agentsPane().clients().size(), 3u);

  // Edits and the close write nothing.
  doc().setIsRecording(false);
  privacy().removeExcludedApp("com.1password.1password");
  // Far past the 300 ms debounce, so any save that was going to start would already have started.
  advance(1s);
  run(model->flush());
  EXPECT_EQ(memory->updateCalls.count(), 0u);

  // The next show reads again; from then on edits are saved.
  run(model->load());
  ASSERT_EQ(memory->settingsCalls.count(), 2u);
  // Index 1, because the failed read holds index 0. The storage call below is index 0 because the
  // failed load never made one.
  memory->settingsCalls.resolve(1, stored());
  poll();
  EXPECT_TRUE(model->ready());
  EXPECT_EQ(doc().settings(), stored());
  memory->storageCalls.resolve(0, StorageReport{});
  poll();
  // The error of the failed read stays until something replaces it.
  EXPECT_EQ(model->error(), QString("The memory could not be opened."));
  doc().setIsRecording(false);
  advance(300ms);
  answerSaveRead();
  ASSERT_EQ(memory->updateCalls.count(), 1u);
  // Only the edit made after the successful load reaches the update. The removal made while not
  // ready is gone, so the stored exclusions arrive unchanged.
  EXPECT_FALSE(std::get<0>(memory->updateCalls.arguments(0)).isRecording);
  EXPECT_EQ(std::get<0>(memory->updateCalls.arguments(0)).excludedApps, stored().excludedApps);
}

TEST_F(SettingsModelTest, LoadingTwiceAsksOnceAndAFailedReportKeepsTheSettings) {
  run(model->load());
  // The second load finds the first still waiting and makes no read of its own.
  run(model->load());
  EXPECT_EQ(memory->settingsCalls.count(), 1u);
  memory->settingsCalls.resolve(0, stored());
  poll();
  memory->storageCalls.fail(0, std::runtime_error("No storage figures."));
  poll();
  EXPECT_TRUE(model->ready());
  EXPECT_EQ(doc().settings(), stored());
  // A failed report leaves the settings ready and the report empty, and the report's error is what
  // the model shows.
  EXPECT_EQ(storagePane().report(), std::nullopt);
  EXPECT_EQ(model->error(), QString("No storage figures."));
  // Each later show reads the stored settings again.
  run(model->load());
  EXPECT_EQ(memory->settingsCalls.count(), 2u);
}

TEST_F(SettingsModelTest, FiveEditsAHundredMillisecondsApartSaveOnceWithAllOfThem) {
  loadFully();
  doc().setIsRecording(false);
  advance(100ms);
  doc().setCaptureIntervalSeconds(5);
  advance(100ms);
  doc().setCompression("faster");
  advance(100ms);
  doc().setStorageLimitGigabytes(0);
  advance(100ms);
  doc().setAgentHistoryDays(1);
  // Edits come at 0, 100, 200, 300 and 400 ms, and each one restarts the debounce, so the save is
  // due at 700 ms. After 699 ms nothing has been read or written.
  advance(299ms);
  EXPECT_EQ(memory->updateCalls.count(), 0u);
  EXPECT_EQ(memory->settingsCalls.count(), 1u);
  advance(1ms);
  answerSaveRead();
  ASSERT_EQ(memory->updateCalls.count(), 1u);
  const ToviSettings sent = std::get<0>(memory->updateCalls.arguments(0));
  EXPECT_FALSE(sent.isRecording);
  EXPECT_EQ(sent.captureIntervalSeconds, 5);
  EXPECT_EQ(sent.compression, ToviSettings::Compression::faster);
  // A limit of zero is sent as no limit.
  EXPECT_EQ(sent.storageLimitGigabytes, std::nullopt);
  EXPECT_EQ(sent.agentHistoryDays, 1);
  EXPECT_EQ(sent.fullQualityDays, 14);

  // The service reports the login item as it is: off, although the user asked for it.
  memory->updateCalls.resolve(0);
  poll();
  ToviSettings afterwards = sent;
  afterwards.launchAtLogin = false;
  // Index 2 is the read the model makes after a successful update; index 1 was the save's read.
  // The model takes what is stored over what it sent.
  memory->settingsCalls.resolve(2, afterwards);
  poll();
  EXPECT_FALSE(doc().settings().launchAtLogin);
  advance(1s);
  // Taking the stored value is not an edit, so no second save follows.
  EXPECT_EQ(memory->updateCalls.count(), 1u);

  // Writing a field's current value saves all the same.
  doc().setFullQualityDays(14);
  advance(300ms);
  answerSaveRead(afterwards);
  EXPECT_EQ(memory->updateCalls.count(), 2u);
}

TEST_F(SettingsModelTest, TheCloseSavesOnlyAPendingEditAtOnce) {
  loadFully();
  run(model->flush());
  EXPECT_EQ(memory->updateCalls.count(), 0u);

  doc().setIsRecording(false);
  advance(100ms);
  // flush cuts the debounce short and saves the pending edit at once.
  run(model->flush());
  answerSaveRead();
  ASSERT_EQ(memory->updateCalls.count(), 1u);
  EXPECT_FALSE(std::get<0>(memory->updateCalls.arguments(0)).isRecording);
  // The debounced save it replaced does not follow.
  advance(1s);
  EXPECT_EQ(memory->updateCalls.count(), 1u);

  // A failed update shows its text and keeps the edit; the next success clears it.
  memory->updateCalls.fail(0, std::runtime_error("The disk is full."));
  poll();
  EXPECT_EQ(model->error(), QString("The disk is full."));
  EXPECT_FALSE(doc().settings().isRecording);
  // This edit writes back the original value, yet it still saves, and that save's success clears
  // the disk error.
  doc().setIsRecording(true);
  advance(300ms);
  answerSaveRead();
  memory->updateCalls.resolve(1);
  poll();
  EXPECT_EQ(model->error(), std::nullopt);
}

TEST_F(SettingsModelTest, ASaveWaitingWhenTheModelGoesSendsNothing) {
  loadFully();
  doc().setIsRecording(false);
  // Destroying the model drops the debounced save it had waiting.
  model.reset();
  advance(1s);
  EXPECT_EQ(memory->updateCalls.count(), 0u);
}

TEST_F(SettingsModelTest, EraseAsksOnceAndErasesExactlyTheLastHour) {
  // Rebuilt so the confirmation is showing from the start.
  make(true);
  loadFully();
  EXPECT_TRUE(model->showEraseConfirmation());
  model->confirmErase();
  poll();
  EXPECT_FALSE(model->showEraseConfirmation());
  ASSERT_EQ(memory->eraseCalls.count(), 1u);
  // The range ends at the injected now and starts 3600 seconds earlier.
  EXPECT_EQ(std::get<0>(memory->eraseCalls.arguments(0)),
            model::DateRange(now.addSecs(-3600), now));
  memory->eraseCalls.resolve(0);
  poll();
  StorageReport after;
  after.usedBytes = 1500;
  // A successful erase triggers a fresh storage read at index 1, and the pane shows the figures it
  // returns.
  memory->storageCalls.resolve(1, after);
  poll();
  EXPECT_EQ(storagePane().report(), after);
  EXPECT_EQ(storagePane().usageText(), "1.5 KB of 50 GB");

  // A failed erase shows its text and reads no report.
  model->setShowEraseConfirmation(true);
  model->confirmErase();
  poll();
  memory->eraseCalls.fail(1, std::runtime_error("Erasing failed."));
  poll();
  EXPECT_EQ(model->error(), QString("Erasing failed."));
  // Still two calls: only a successful erase reads the report again.
  EXPECT_EQ(memory->storageCalls.count(), 2u);
}

TEST_F(SettingsModelTest, ConnectErrorsShowUnderTheirOwnAgentOnly) {
  loadFully();
  agentsPane().toggleConnection(agentsPane().clients()[0]);
  agentsPane().toggleConnection(agentsPane().clients()[0]);  // still running: nothing
  agentsPane().toggleConnection(agentsPane().clients()[1]);
  poll();
  ASSERT_EQ(agents->connectCalls.count(), 2u);
  EXPECT_EQ(std::get<0>(agents->connectCalls.arguments(0)), Kind::claudeCode);
  EXPECT_EQ(std::get<0>(agents->connectCalls.arguments(1)), Kind::codex);
  // Both toggles are in flight at the same time, and each kind stays pending until its own call
  // ends.
  EXPECT_EQ(agentsPane().pendingClients(), (std::set<Kind>{Kind::claudeCode, Kind::codex}));

  agents->connectCalls.fail(0, std::runtime_error("Could not update /home/u/.claude.json: The file "
                                                  "changed while Tovi was editing it. Try again."));
  poll();
  // A failure ends only that agent's pending state. Its text is kept for that agent, not in the
  // model's error.
  EXPECT_EQ(agentsPane().pendingClients(), std::set<Kind>{Kind::codex});
  agents->connectCalls.resolve(1);
  poll();
  // A successful connect reads the clients again, at index 1, and the pane replaces its list with
  // the answer.
  agents->clientsCalls.resolve(1, threeClients(true));
  poll();
  EXPECT_TRUE(agentsPane().pendingClients().empty());
  EXPECT_EQ(agentsPane().clients(), threeClients(true));
  ASSERT_EQ(agentsPane().agentErrors().size(), 1u);
  EXPECT_TRUE(agentsPane()
                  .agentErrors()
                  .at(Kind::claudeCode)
                  .startsWith("Could not update /home/u/.claude.json"));
  EXPECT_EQ(model->error(), std::nullopt);

  // Rows follow the clients' order and carry each agent's error, status and button texts.
  const QVariantList rows = agentsPane().clientRows();
  EXPECT_EQ(rows[0].toMap()["error"].toString(), agentsPane().agentErrors().at(Kind::claudeCode));
  EXPECT_EQ(rows[1].toMap()["error"].toString(), "");
  EXPECT_EQ(rows[1].toMap()["button"].toString(), "Disconnect");
  EXPECT_EQ(rows[2].toMap()["status"].toString(), "Not installed");
  EXPECT_EQ(rows[2].toMap()["button"].toString(), "");

  // The connected agent disconnects; the next toggle of the failed one clears its error at once.
  agentsPane().toggleConnection(agentsPane().clients()[1]);
  agentsPane().toggleConnection(agentsPane().clients()[0]);
  poll();
  EXPECT_EQ(agents->disconnectCalls.count(), 1u);
  // Toggling an agent clears its error before its call answers.
  EXPECT_TRUE(agentsPane().agentErrors().empty());
}

TEST_F(SettingsModelTest, TheCommandLineChangeRunsOnceAndFollowsTheState) {
  loadFully();
  agentsPane().changeCommandLine();
  // A second change made while the first is still running is ignored.
  agentsPane().changeCommandLine();
  poll();
  EXPECT_EQ(agents->installCalls.count(), 1u);
  EXPECT_TRUE(agentsPane().isChangingCommandLine());
  agents->installCalls.fail(0, std::runtime_error("Administrator rights were refused."));
  poll();
  EXPECT_EQ(model->error(), QString("Administrator rights were refused."));
  // The state is read again even after a failed install, and that read ends the change.
  agents->stateCalls.resolve(1, CommandLineToolState::installed);
  poll();
  EXPECT_FALSE(agentsPane().isChangingCommandLine());
  EXPECT_EQ(agentsPane().commandLineStatus(), "Ready in any terminal, at /usr/local/bin/tovi");
  EXPECT_EQ(agentsPane().commandLineButton(), "Remove");
  // With the tool installed, the same action removes it, and starting the action clears the
  // earlier error.
  agentsPane().changeCommandLine();
  poll();
  EXPECT_EQ(model->error(), std::nullopt);
  EXPECT_EQ(agents->uninstallCalls.count(), 1u);
}

TEST_F(SettingsModelTest, CopyIndicatorsTurnOffTwoSecondsAfterTheLatestCopy) {
  loadFully();
  agentsPane().copyCommand("tovi stats");
  // Copies come at 0 and 1500 ms. The indicator turns off 2000 ms after the latest one, at 3500
  // ms, so it is still on at 3400.
  advance(1500ms);
  agentsPane().copyCommand("tovi stats");
  advance(1900ms);
  EXPECT_EQ(agentsPane().copiedCommand(), QString("tovi stats"));
  advance(100ms);
  EXPECT_EQ(agentsPane().copiedCommand(), std::nullopt);

  agentsPane().copyManualConfiguration();
  advance(2s);
  EXPECT_FALSE(agentsPane().configCopied());
  EXPECT_EQ(desktop.copied, QStringList({"tovi stats", "tovi stats", "{\"mcpServers\":{}}"}));
}

TEST_F(SettingsModelTest, AddableAppsAreRunningUnexcludedOthersOnceByName) {
  loadFully();
  // The entries cover each rule: an empty id, an empty name, an id already excluded, the window's
  // own id, its own process number, and an id seen twice, where the name listed first stays. The
  // rest come back ordered by name.
  desktop.running = {{"org.gnome.gedit", "gamma", 10},
                     {"org.keepassxc.KeePassXC", "KeePassXC", 11},
                     {"app.tovi.Tovi", "Tovi", 12},
                     {"xterm", "XTerm", 4242},
                     {"firefox-esr", "Alpha", 13},
                     {"firefox-esr", "Firefox again", 14},
                     {"", "No id", 15},
                     {"org.gnome.Nautilus", "", 16},
                     {"org.kde.kate", "beta", 17}};
  EXPECT_EQ(privacy().addableApps(),
            (std::vector<AppRef>{AppRef("firefox-esr", "Alpha"), AppRef("org.kde.kate", "beta"),
                                 AppRef("org.gnome.gedit", "gamma")}));

  // Adding under an identifier already listed changes nothing and saves nothing.
  privacy().addExcludedApp(AppRef("org.keepassxc.KeePassXC", "Other name"));
  advance(1s);
  EXPECT_EQ(memory->updateCalls.count(), 0u);
  privacy().addExcludedApp(AppRef("org.kde.kate", "beta"));
  EXPECT_EQ(doc().settings().excludedApps.back(), AppRef("org.kde.kate", "beta"));
  EXPECT_EQ(privacy().addableApps().size(), 2u);
  // Adding and then removing returns the list to what was read, yet the edits still cause one
  // save. Removing an id that is not listed does nothing.
  privacy().removeExcludedApp("org.kde.kate");
  privacy().removeExcludedApp("not.listed");
  EXPECT_EQ(doc().settings().excludedApps, stored().excludedApps);
  advance(300ms);
  answerSaveRead();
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
  // The id is the file name without .desktop. The name is the untranslated Name in the [Desktop
  // Entry] group, ignoring other groups, or the id when there is no Name. A file without that
  // suffix or without that group adds nothing.
  const std::vector<Case> cases{
      {"org.gnome.Calculator.desktop",
       "[Desktop Entry]\nName[de]=Rechner\nName=Calculator\n[Desktop Action x]\nName=New\n",
       AppRef("org.gnome.Calculator", "Calculator")},
      {"nameless.desktop", "[Desktop Entry]\nExec=nameless\n", AppRef("nameless", "nameless")},
      {"notes.txt", "[Desktop Entry]\nName=Notes\n", std::nullopt},
      {"broken.desktop", "Name=Broken\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto before = doc().settings().excludedApps;
    privacy().addApplicationAt(QUrl::fromLocalFile(write(c.file, c.text)).toString());
    auto expected = before;
    if (c.added) expected.push_back(*c.added);
    EXPECT_EQ(doc().settings().excludedApps, expected) << c.file.toStdString();
  }
}

TEST_F(SettingsModelTest, ShowInFilesOpensTheParentOfAMissingFolder) {
  // Works before any load, because only the memory service's folder path is needed.
  storagePane().showInFiles();
  EXPECT_TRUE(desktop.shown.isEmpty());
  EXPECT_EQ(desktop.opened, QStringList{QDir::tempPath() + "/tovi-no-such-dir"});
}

// Recording was paused when the window read the settings, then resumed from the tray, and an
// application was excluded elsewhere: an edit of the capture interval saves that edit only, on the
// settings as they are stored now.
TEST_F(SettingsModelTest, ASaveChangesOnlyWhatTheUserChanged) {
  ToviSettings paused = stored();
  paused.isRecording = false;
  // The window reads the settings with recording paused; the store then changes under it before
  // the save.
  run(model->load());
  memory->settingsCalls.resolve(0, paused);
  poll();
  ToviSettings resumed = paused;
  resumed.isRecording = true;
  resumed.launchAtLogin = false;  // turned off through the desktop
  resumed.excludedApps.push_back(AppRef("org.gnome.Evolution", "Evolution"));

  doc().setCaptureIntervalSeconds(5);
  privacy().addExcludedApp(AppRef("org.kde.kate", "Kate"));
  privacy().removeExcludedApp("org.keepassxc.KeePassXC");
  advance(300ms);
  // The save's read returns the store as changed elsewhere, and the model applies only its own
  // three edits on top of it.
  answerSaveRead(resumed);
  ASSERT_EQ(memory->updateCalls.count(), 1u);
  ToviSettings expected = resumed;
  expected.captureIntervalSeconds = 5;
  // Evolution, added elsewhere, stays; KeePassXC, removed here, goes; Kate is appended after what
  // was stored.
  expected.excludedApps = {AppRef("org.gnome.Evolution", "Evolution"),
                           AppRef("org.kde.kate", "Kate")};
  EXPECT_EQ(std::get<0>(memory->updateCalls.arguments(0)), expected);
  // The window then shows what is stored.
  memory->updateCalls.resolve(0);
  poll();
  // Index 2 is the read after the update; index 1 was the save's read.
  memory->settingsCalls.resolve(2, expected);
  poll();
  EXPECT_EQ(doc().settings(), expected);
}

// Each show reads the settings, the storage figures and the agents again; while the window is
// shown, a change of the recorder status (a resume from the tray) reads the settings and the
// figures again, and an edit waiting for its save stays on top of what was read.
TEST_F(SettingsModelTest, TheWindowFollowsChangesMadeElsewhere) {
  loadFully();
  ToviSettings resumed = stored();
  resumed.isRecording = false;
  run(model->load());
  // A second load makes a second read of each kind, and the test answers every one of them here.
  ASSERT_EQ(memory->settingsCalls.count(), 2u);
  memory->settingsCalls.resolve(1, resumed);
  poll();
  EXPECT_FALSE(doc().settings().isRecording);
  ASSERT_EQ(memory->storageCalls.count(), 2u);
  StorageReport grown;
  grown.usedBytes = 2000000;
  memory->storageCalls.resolve(1, grown);
  poll();
  EXPECT_EQ(storagePane().usageText(), "2 MB of 50 GB");
  ASSERT_EQ(agents->clientsCalls.count(), 2u);
  agents->clientsCalls.resolve(1, threeClients(true));
  poll();
  agents->stateCalls.resolve(1, CommandLineToolState::installed);
  poll();
  EXPECT_EQ(agentsPane().clients(), threeClients(true));
  EXPECT_EQ(agentsPane().commandLine(), CommandLineToolState::installed);

  memory->setStatus(model::RecorderStatus::paused(std::nullopt));
  // show reads the settings and the storage figures once more, as the answers and counts that
  // follow show.
  model->show();
  poll();
  // The show's own read is answered first; the status stream's first value is no news.
  memory->settingsCalls.resolve(2, resumed);
  poll();
  memory->storageCalls.resolve(2, grown);
  poll();
  EXPECT_EQ(memory->settingsCalls.count(), 3u);
  doc().setFullQualityDays(30);  // waits for its save
  memory->setStatus(model::RecorderStatus::recording());
  poll();
  // The status change to recording reads the settings at index 3 and the storage figures again,
  // bringing the storage count to four.
  ASSERT_EQ(memory->settingsCalls.count(), 4u);
  memory->settingsCalls.resolve(3, stored());
  poll();
  EXPECT_TRUE(doc().settings().isRecording);
  // The waiting edit of 30 days stays on top of the 14 just read.
  EXPECT_EQ(doc().settings().fullQualityDays, 30);
  EXPECT_EQ(memory->storageCalls.count(), 4u);
  // Closed, the window follows nothing more.
  model->close();
  poll();
  // close flushes the waiting edit, whose save read is answered here. The status change after it
  // reads nothing, so the count stays at five.
  answerSaveRead();
  memory->setStatus(model::RecorderStatus::paused(std::nullopt));
  poll();
  EXPECT_EQ(memory->settingsCalls.count(), 5u);
}

TEST(SettingsChanges, FoldAndApplyFieldByField) {
  const AppRef a("a.App", "A"), b("b.App", "B"), c("c.App", "C");
  ToviSettings before;
  before.excludedApps = {a, b};
  ToviSettings after = before;
  after.isRecording = false;
  after.lighterCopyMonths = std::nullopt;
  after.excludedApps = {b, c};
  // between records only the fields that differ: isRecording false, and lighterCopyMonths set to
  // an empty optional meaning forever. Exclusions are recorded as c added and a.App removed by id.
  const SettingsChanges changes = SettingsChanges::between(before, after);
  EXPECT_EQ(changes.isRecording, false);
  ASSERT_TRUE(changes.lighterCopyMonths);  // changed to forever
  EXPECT_EQ(*changes.lighterCopyMonths, std::nullopt);
  EXPECT_EQ(changes.captureIntervalSeconds, std::nullopt);
  EXPECT_EQ(changes.excludedAdded, std::vector<AppRef>{c});
  EXPECT_EQ(changes.excludedRemoved, std::vector<QString>{"a.App"});
  EXPECT_TRUE(SettingsChanges::between(after, after).empty());

  struct Case {
    const char* name;
    std::vector<AppRef> stored;
    std::vector<AppRef> expected;
  };
  // Additions go after what is stored, removals drop entries by id, and an addition already stored
  // is not repeated. Fields the changes do not name, such as the interval of 7, keep their stored
  // value.
  const Case cases[] = {
      {"as read", {a, b}, {b, c}},
      {"another added elsewhere", {a, b, AppRef("d.App", "D")}, {b, AppRef("d.App", "D"), c}},
      {"b removed elsewhere", {a}, {c}},
      {"c added elsewhere too", {a, c}, {c}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ToviSettings stored;
    stored.excludedApps = k.stored;
    stored.captureIntervalSeconds = 7;
    const ToviSettings applied = changes.appliedTo(stored);
    EXPECT_EQ(applied.excludedApps, k.expected);
    EXPECT_FALSE(applied.isRecording);
    EXPECT_EQ(applied.captureIntervalSeconds, 7);
  }

  // Added then removed is neither; a later value of a field wins.
  SettingsChanges folded = changes;
  ToviSettings later = after;
  later.excludedApps = {b};
  later.isRecording = true;
  // When a later change is folded in, c added and then removed cancels out, a.App stays removed,
  // and isRecording takes the later value, true.
  folded.add(SettingsChanges::between(after, later));
  EXPECT_TRUE(folded.excludedAdded.empty());
  EXPECT_EQ(folded.excludedRemoved, std::vector<QString>{"a.App"});
  EXPECT_EQ(folded.isRecording, true);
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
  // Every section's raw value parses back to that same section.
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
  // 2e9 and 5e8 over a total of 2.5e9 give shares of 0.8 and 0.2, so the widths over 300 are 240,
  // 60 and 0.
  EXPECT_DOUBLE_EQ(SettingsTexts::segmentWidth(shares[0], 300), 240);
  EXPECT_DOUBLE_EQ(SettingsTexts::segmentWidth(shares[1], 300), 60);
  EXPECT_DOUBLE_EQ(SettingsTexts::segmentWidth(shares[2], 300), 0);
  EXPECT_EQ(SettingsTexts::storageShares(StorageReport{}), (std::array<double, 3>{0, 0, 0}));
  // Counts near the 64-bit limit do not overflow their sum.
  StorageReport huge;
  huge.screensBytes = huge.textBytes = INT64_MAX;
  // The two INT64_MAX counts sum in double to about 1.8e19, and each is half of that sum.
  EXPECT_DOUBLE_EQ(SettingsTexts::storageShares(huge)[0], 0.5);
}

}  // namespace
}  // namespace tovi::ui
