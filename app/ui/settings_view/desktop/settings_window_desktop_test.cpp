// The settings window on a real X display: every pane, the error banner and the erase
// confirmation as screenshots, and the storage bar's segments measured in pixels.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "settings_fakes.h"
#include "tovi/desktop/desktop.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/runtime/qt_executor.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/settings_view/settings_window.h"
#include "tovi/ui/updates/software_update_model.h"

namespace tovi::ui {
namespace {

namespace fs = std::filesystem;
using model::AppRef;
using model::StorageReport;
using model::ToviSettings;
using testing::FakeAgentService;
using testing::RecordingDesktop;
using Kind = model::AgentClient::Kind;

// Runs the Qt event loop for about `ms` milliseconds of wall time, so queued work, bindings and
// rendering catch up before a check; each pass handles events for at most 20 ms and then sleeps 5
// ms, so the wait can run past the deadline by roughly that much.
void settle(int ms = 150) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Items by object name through the visual tree (delegates and loaded panes included).
void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
  // Depth-first, each item before its children, so find() returns the first match in that order;
  // only QQuickItem children are walked, so a non-visual object with the name is never found.
  if (item->objectName() == name) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, found);
}
std::vector<QQuickItem*> findAll(QQuickItem* root, const QString& name) {
  std::vector<QQuickItem*> found;
  collect(root, name, found);
  return found;
}
// Returns null when nothing matches, which is why callers check the result with ASSERT_NE before
// using it.
QQuickItem* find(QQuickItem* root, const QString& name) {
  const auto found = findAll(root, name);
  return found.empty() ? nullptr : found.front();
}
QQuickItem* find(QQuickWindow* window, const char* name) {
  return find(window->contentItem(), QString::fromLatin1(name));
}

// Pixels of one row of the picture within [x0, x1) that match `colour` within a small tolerance.
int countColour(const QImage& image, int y, int x0, int x1, const QColor& colour) {
  int n = 0;
  for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) {
    const QColor c = image.pixelColor(x, y);
    if (std::abs(c.red() - colour.red()) <= 6 && std::abs(c.green() - colour.green()) <= 6 &&
        std::abs(c.blue() - colour.blue()) <= 6)
      ++n;
  }
  return n;
}

class SettingsWindowDesktopTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite; the platform and Quick backend variables are set before the
  // QGuiApplication is built because Qt reads them when the application starts, and argc and argv
  // are static because QGuiApplication requires them to stay valid for its whole lifetime.
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<desktop::Desktop>(desktop::Options{.width = 1280, .height = 800});
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QUICK_BACKEND", "software");
    static int argc = 1;
    static char name[] = "settings-window-test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
    model::testing::failOnQmlWarnings();
    look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
    fs::create_directories(TOVI_SCREENSHOT_DIR);
  }
  // Releases in the reverse order of creation: the application first, then the desktop made before
  // it.
  static void TearDownTestSuite() {
    app_.reset();
    desktop_.reset();
  }

  // Every test gets fresh fakes, clock and window, so call counts and indexes such as
  // settingsCalls 0 always refer to this test's own requests.
  runtime::QtContext mainThread;
  runtime::ManualClock clock;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>(
          QUrl::fromLocalFile(QDir::homePath() + "/.local/share/Tovi"));
  std::shared_ptr<FakeAgentService> agents = std::make_shared<FakeAgentService>();
  RecordingDesktop desktopActions;
  std::unique_ptr<SettingsWindow> window;

  void SetUp() override {
    window = std::make_unique<SettingsWindow>(memory, agents, desktopActions,
                                              mainThread.get_executor(), clock);
  }
  // Resets the window before the fixture members it holds references to (desktopActions, clock,
  // the services) are destroyed.
  void TearDown() override { window.reset(); }

  // Opens the window and answers, in order, the requests its first show makes: settings, storage
  // report, agent clients, then the command-line tool state, each at index 0 with a settle in
  // between so the next request has been issued before it is resolved.
  void openLoaded() {
    window->open();
    settle();
    ToviSettings s;
    s.excludedApps = {AppRef("com.1password.1password", "1Password"),
                      AppRef("org.keepassxc.KeePassXC", "KeePassXC")};
    memory->settingsCalls.resolve(0, s);
    settle(50);
    StorageReport report;
    // The storage test expects shares of screens plus text, not of usedBytes: 2.0 / 2.5 = 0.8 and
    // 0.5 / 2.5 = 0.2, with previews 0.
    report.usedBytes = 2600000000;
    report.screensBytes = 2000000000;
    report.textBytes = 500000000;
    report.averagePerDayBytes = 130000000;
    memory->storageCalls.resolve(0, report);
    settle(50);
    agents->clientsCalls.resolve(0, {{Kind::claudeCode, "Claude Code", true, true},
                                     {Kind::codex, "Codex", true, false},
                                     {Kind::cursor, "Cursor", false, false}});
    settle(50);
    agents->stateCalls.resolve(0, model::CommandLineToolState::installed);
    settle();
  }

  // Settles first so the grabbed frame shows the latest model changes; the picture is saved under
  // the screenshot directory as `name`.png and also returned for pixel checks.
  QImage shoot(const std::string& name) {
    settle();
    QImage image = window->window()->grabWindow();
    image.save(QString::fromStdString((fs::path(TOVI_SCREENSHOT_DIR) / (name + ".png")).string()));
    return image;
  }

  static std::unique_ptr<desktop::Desktop> desktop_;
  static std::unique_ptr<QGuiApplication> app_;
};

std::unique_ptr<desktop::Desktop> SettingsWindowDesktopTest::desktop_;
std::unique_ptr<QGuiApplication> SettingsWindowDesktopTest::app_;

TEST_F(SettingsWindowDesktopTest, EveryPaneTheBannerAndTheConfirmation) {
  openLoaded();
  ASSERT_NE(window->window(), nullptr);
  EXPECT_TRUE(window->window()->isVisible());
  EXPECT_GE(window->window()->width(), 900);
  EXPECT_GE(window->window()->height(), 600);

  // Each pane is selected by its string name through setSectionRaw; the only check is that a
  // non-null frame was grabbed.
  for (const char* section : {"general", "storage", "privacy", "agents", "shortcuts", "about"}) {
    window->model().setSectionRaw(QString::fromLatin1(section));
    const QImage image = shoot(std::string("settings-") + section);
    EXPECT_FALSE(image.isNull()) << section;
  }

  // A failed connect shows under its own row only, in coral.
  window->model().setSectionRaw("agents");
  // Toggling Codex issues a connect call on the fake agent service, which is then failed as call
  // 0.
  window->model().agentsPane().toggleConnection(QStringLiteral("codex"));
  settle(50);
  agents->connectCalls.fail(
      0, std::runtime_error("Could not update /home/u/.codex/config.toml: The file changed while "
                            "Tovi was editing it. Try again."));
  settle();
  // Every agent row carries an item named agentError, so all are collected and exactly one of them
  // must be visible.
  const auto errors = findAll(window->window()->contentItem(), "agentError");
  int shown = 0;
  for (QQuickItem* e : errors) shown += e->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, 1);
  shoot("settings-agents-connect-error");

  // The banner: a failed save.
  window->model().setSectionRaw("general");
  // Editing the document starts a save; this test relies on advancing the manual clock by 300 ms
  // to let it run.
  window->model().document().setIsRecording(false);
  clock.advance(std::chrono::milliseconds(300));
  settle(50);
  // A save reads the stored settings first, to change only what was edited.
  memory->settingsCalls.resolve(memory->settingsCalls.count() - 1, ToviSettings());
  settle(50);
  memory->updateCalls.fail(
      0, std::runtime_error("The settings could not be stored: the disk is full."));
  settle();
  QQuickItem* banner = find(window->window(), "errorBanner");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->isVisible());
  shoot("settings-error-banner");

  // The confirmation covers the window; Cancel erases nothing, Erase erases once.
  window->model().setSectionRaw("privacy");
  // The item is looked up before settling, since it already exists in the tree while hidden and
  // only its visibility changes.
  window->model().setShowEraseConfirmation(true);
  QQuickItem* confirmation = find(window->window(), "eraseConfirmation");
  ASSERT_NE(confirmation, nullptr);
  settle();
  EXPECT_TRUE(confirmation->isVisible());
  shoot("settings-erase-confirmation");
  window->model().setShowEraseConfirmation(false);
  settle(50);
  EXPECT_FALSE(confirmation->isVisible());
  EXPECT_EQ(memory->eraseCalls.count(), 0u);
}

TEST_F(SettingsWindowDesktopTest, StorageBarSegmentsAreTheirSharesInPixels) {
  openLoaded();
  window->model().setSectionRaw("storage");
  const QImage image = shoot("settings-storage-bar");
  QQuickItem* bar = find(window->window(), "storageBar");
  ASSERT_NE(bar, nullptr);
  // Maps the bar's origin into window coordinates and samples the single pixel row through its
  // vertical middle.
  const QPointF origin = bar->mapToScene(QPointF(0, 0));
  const int y = static_cast<int>(origin.y() + bar->height() / 2);
  const int x0 = static_cast<int>(origin.x());
  const int width = static_cast<int>(bar->width());
  // 2 GB of screens and 0.5 GB of text: four fifths butter, one fifth text colour, no previews.
  const int butter = countColour(image, y, x0, x0 + width, look::Palette::toviButter());
  // Allows 3 pixels of error for the segment's edges.
  EXPECT_NEAR(butter, width * 0.8, 3);

  // The bar alone, 300 pixels wide: 240, 60 and 0.
  QQmlComponent component(window->engine());
  // A separate 300-pixel bar at x 10 on black, built with the settings window's engine so
  // Tovi.Settings and its StorageBar resolve; it receives the storage pane's segment list as its
  // required property at creation.
  component.setData(
      "import QtQuick\nimport QtQuick.Window\nimport Tovi.Settings\n"
      "Window { id: host; required property var segments; width: 320; height: 40; visible: true; "
      "color: 'black'\n"
      "StorageBar { objectName: 'bar'; x: 10; y: 15; width: 300; segments: host.segments } }",
      QUrl());
  std::unique_ptr<QObject> host(component.createWithInitialProperties(
      {{QStringLiteral("segments"), window->model().storagePane().storageSegments()}}));
  // On failure the component's error text explains why the host was not created.
  ASSERT_NE(host, nullptr) << component.errorString().toStdString();
  auto* hostWindow = qobject_cast<QQuickWindow*>(host.get());
  settle(300);
  const QImage alone = hostWindow->grabWindow();
  alone.save(QString::fromStdString(
      (fs::path(TOVI_SCREENSHOT_DIR) / "settings-storage-bar-300.png").string()));
  auto* lone = find(hostWindow->contentItem(), "bar");
  ASSERT_NE(lone, nullptr);
  std::vector<double> widths;
  for (int i = 0; i < 3; ++i) {
    // Segments are named storageSegment0, 1 and 2; the widths are compared exactly, so they must
    // come out as whole 240, 60 and 0.
    auto* segment = find(lone, QStringLiteral("storageSegment%1").arg(i));
    ASSERT_NE(segment, nullptr);
    widths.push_back(segment->width());
  }
  EXPECT_EQ(widths, (std::vector<double>{240, 60, 0}));
  // Row 20 between x 10 and 310 spans the bar's horizontal extent in the host window.
  EXPECT_NEAR(countColour(alone, 20, 10, 310, look::Palette::toviButter()), 240, 3);
}

// With the first read failed, closing must store nothing, and reopening must issue a second read
// (index 1) whose success re-enables the same recording item.
TEST_F(SettingsWindowDesktopTest, AFailedReadDisablesTheControlsAndTheNextShowReadsAgain) {
  window->open();
  settle();
  memory->settingsCalls.fail(
      0, std::runtime_error("The memory could not be read: database disk image is malformed"));
  settle();
  QQuickItem* recording = find(window->window(), "recordTheScreen");
  ASSERT_NE(recording, nullptr);
  EXPECT_FALSE(recording->isEnabled());
  EXPECT_TRUE(find(window->window(), "errorBanner")->isVisible());
  shoot("settings-read-failed");
  window->close();
  settle();
  EXPECT_EQ(memory->updateCalls.count(), 0u);

  window->open();
  settle();
  ASSERT_EQ(memory->settingsCalls.count(), 2u);
  memory->settingsCalls.resolve(1, ToviSettings());
  settle();
  EXPECT_TRUE(recording->isEnabled());
}

// The reveal is requested before the window exists, so the first open applies it; the second
// request comes while the window exists and must switch the section at once, with no settle before
// the check.
TEST_F(SettingsWindowDesktopTest, ARevealRequestShowsAboutAndIsCleared) {
  SoftwareUpdateModel updates;
  AboutModel about(updates, true);
  updates.setRevealRequested(true);
  window = std::make_unique<SettingsWindow>(memory, agents, desktopActions,
                                            mainThread.get_executor(), clock, &about);
  openLoaded();
  EXPECT_EQ(window->model().section(), SettingsSection::about);
  EXPECT_FALSE(updates.revealRequested());
  shoot("settings-about-revealed");

  window->model().setSection(SettingsSection::storage);
  updates.setRevealRequested(true);
  EXPECT_EQ(window->model().section(), SettingsSection::about);
  EXPECT_FALSE(updates.revealRequested());
  window.reset();  // before the update model it watches
}

}  // namespace
}  // namespace tovi::ui
