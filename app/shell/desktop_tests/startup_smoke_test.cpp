// tovi-app as staged, on the headless desktop: it records a terminal into a new memory and quits;
// started again on that memory, every screen is opened in turn as a person opens it (the timeline
// and search by their hot keys, a moment from each, activity and settings with each pane from the
// tray's menu, the tray panel by a click on the icon); then the first run on a new configuration.
// Any QML warning or error in its output fails the test, and so does any file it loaded that the
// packages ./dev installs do not hold.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "status_notifier_host.h"
#include "tovi/desktop/desktop.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovi::desktop::Desktop;
using tovi::desktop::Process;
using tovi::test::readFile;
using tovi::test::waitWithEvents;

// Qt's messages with their kind and category in front, so they can be told apart in the log.
constexpr const char* kMessagePattern = "[qt %{type} %{category}] %{message}";

// The QML warnings and errors among the Qt messages of a log written with kMessagePattern.
std::vector<std::string> qmlWarnings(const std::string& log) {
  static const QRegularExpression line(QStringLiteral(R"(^\[qt (\w+) ([^\]]*)\] (.*)$)"));
  std::vector<std::string> found;
  std::istringstream in(log);
  std::string text;
  while (std::getline(in, text)) {
    const auto m = line.match(QString::fromStdString(text));
    if (!m.hasMatch()) continue;
    const QString kind = m.captured(1);
    const QtMsgType type = kind == QLatin1String("debug")  ? QtDebugMsg
                           : kind == QLatin1String("info") ? QtInfoMsg
                           : kind == QLatin1String("warning")
                               ? QtWarningMsg
                               : (kind == QLatin1String("critical") ? QtCriticalMsg : QtFatalMsg);
    const QByteArray category = m.captured(2).toUtf8();
    const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
    if (tovi::model::testing::isQmlWarning(type, context, m.captured(3))) found.push_back(text);
  }
  return found;
}

// The files a process has mapped (its libraries, plugins, fonts).
std::set<std::string> mappedFiles(pid_t pid) {
  std::set<std::string> files;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto at = line.find(" /");
    if (at != std::string::npos && line.find(" (deleted)") == std::string::npos)
      files.insert(line.substr(at + 1));
  }
  return files;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

class StartupSmoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "startup-smoke-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    desktop_ = std::make_unique<Desktop>(
        tovi::desktop::Options{.width = 1600, .height = 1000, .freeAltSpace = true});
    home_ = fs::path(desktop_->scratch()) / "home";
    shots_ = fs::path(TOVI_SCREENSHOT_DIR);
    fs::create_directories(shots_);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("TOVI_DATA_DIR", (home_ / "memory").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_MESSAGE_PATTERN", kMessagePattern, 1);
    fs::create_directories(home_ / "data");
  }
  void TearDown() override { unsetenv("QT_MESSAGE_PATTERN"); }

  void finishedFirstRun(bool finished) {
    fs::create_directories(home_ / "config" / "Tovi");
    std::ofstream(home_ / "config" / "Tovi" / "Tovi.conf")
        << (finished ? "[General]\nonboardingCompleted=true\n" : "");
  }
  Process launch(const fs::path& log) {
    return desktop_->spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    return waitWithEvents(done, limit);
  }
  bool logSays(const fs::path& log, const std::string& text) {
    return waitFor([&] { return readFile(log).find(text) != std::string::npos; }, 90s);
  }
  std::string visible(const std::string& title) {
    std::string ids;
    desktop_->run({"xdotool", "search", "--onlyvisible", "--name", title}, &ids);
    return ids.substr(0, ids.find('\n'));
  }
  // Waits for a window of the title to show; true when it did.
  bool shows(const std::string& title) {
    return waitFor([&] { return !visible(title).empty(); });
  }
  bool hides(const std::string& title) {
    return waitFor([&] { return visible(title).empty(); });
  }
  void shot(const std::string& name) {
    std::this_thread::sleep_for(1200ms);  // the entrance
    desktop_->screenshot((shots_ / ("smoke-" + name + ".png")).string());
  }
  void clickIn(const std::string& window, int x, int y) {
    desktop_->run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
                   "click", "1"});
    std::this_thread::sleep_for(500ms);
  }
  // Chooses the tray menu's row; true once it is there to choose.
  bool choose(tovi::test::TrayItem& tray, const char* label) {
    std::optional<int> row;
    if (!waitFor([&] { return (row = tray.visibleRow(QString::fromUtf8(label))).has_value(); }))
      return false;
    tray.choose(*row);
    return true;
  }
  // Presses the global hot key until a window of the title shows.
  bool hotKeyShows(const std::string& keys, const std::string& title) {
    return waitFor([&] {
      desktop_->key(keys);
      std::this_thread::sleep_for(800ms);
      return !visible(title).empty();
    });
  }
  // Presses Escape until no window of the title shows.
  bool dismiss(const std::string& title) {
    return waitFor([&] {
      desktop_->key("Escape");
      std::this_thread::sleep_for(600ms);
      return visible(title).empty();
    });
  }
  // The loaded files a new machine would lack, as tools/package-check finds them.
  std::string missingOnANewMachine(pid_t pid) {
    std::string command = "'" TOVI_SOURCE_DIR "/tools/package-check' --loaded";
    for (const auto& file : mappedFiles(pid)) command += " '" + file + "'";
    std::string out;
    const int status = desktop_->run({"sh", "-c", command + " 2>&1"}, &out, 120s);
    return status == 0 ? std::string() : out + "(exit " + std::to_string(status) + ")";
  }

  std::unique_ptr<Desktop> desktop_;
  fs::path home_;
  fs::path shots_;
};

TEST_F(StartupSmoke, EveryScreenOpensWithoutAQmlWarningAndLoadsOnlyWhatDevInstalls) {
  tovi::test::StandInTray tray;
  ASSERT_TRUE(tray.registered());
  finishedFirstRun(true);

  // A memory with a recorded terminal: recorded, read, and its video finished on quitting.
  const auto term = desktop_->openXterm(
      "Field notes", {"  quartzmeadow lanternfish", "  copperharbor violinist"},
      tovi::desktop::Geometry{.x = 60, .y = 60, .columns = 60, .rows = 12, .fontPixels = 20});
  desktop_->focus(term);
  const auto recording = home_ / "recording.log";
  {
    Process app = launch(recording);
    ASSERT_TRUE(logSays(recording, "Engine opened at")) << readFile(recording);
    const std::string db = "sqlite3 -readonly '" + (home_ / "memory" / "tovi.sqlite").string() +
                           "' \"SELECT count(*) FROM text_lines_fts WHERE text_lines_fts MATCH "
                           "'lanternfish'\" 2>/dev/null";
    ASSERT_TRUE(waitFor(
        [&] {
          const auto lines = tovi::test::commandLines(db);
          return !lines.empty() && lines.front() != "0";
        },
        120s))
        << readFile(recording);
    app.signal(SIGTERM);
    ASSERT_NE(app.wait(60s), -1);
    EXPECT_EQ(app.exitCode(), 0);
  }

  // Started again on it.
  tray.forgetItems();
  const auto log = home_ / "screens.log";
  Process app = launch(log);
  ASSERT_TRUE(logSays(log, "Engine opened at")) << readFile(log);
  auto item = tray.waitForItem(60s);
  ASSERT_TRUE(item) << readFile(log);
  ASSERT_FALSE(item->menuPath().isEmpty()) << readFile(log);

  // The timeline by its hot key, and the moment Return opens from it.
  ASSERT_TRUE(hotKeyShows("alt+space", "^Tovi$")) << readFile(log);
  shot("timeline");
  desktop_->key("Return");
  shot("moment");
  ASSERT_TRUE(dismiss("^Tovi$"));

  // Search by its hot key, with a word typed and its moment opened.
  ASSERT_TRUE(hotKeyShows("alt+shift+space", "^Tovi$")) << readFile(log);
  shot("search");
  desktop_->type("lanternfish");
  shot("search-results");
  desktop_->key("Return");
  shot("search-moment");
  ASSERT_TRUE(dismiss("^Tovi$"));

  // Activity, and the tray panel a click on the icon opens.
  ASSERT_TRUE(choose(*item, "Activity"));
  ASSERT_TRUE(shows("^Activity$")) << readFile(log);
  shot("activity");
  // A window of its own: the window manager closes it.
  desktop_->focus(static_cast<std::uint32_t>(std::stoul(visible("^Activity$"))));
  desktop_->key("alt+F4");
  ASSERT_TRUE(hides("^Activity$"));
  item->activate(1500, 10);
  ASSERT_TRUE(shows("^Tovi$")) << readFile(log);
  shot("tray-panel");
  // It closes like a menu when another window takes the focus.
  desktop_->focus(term);
  ASSERT_TRUE(hides("^Tovi$"));

  // Settings, pane by pane: the sidebar's rows from the top (About Tovi set apart).
  ASSERT_TRUE(choose(*item, "Settings…"));
  ASSERT_TRUE(shows("^Tovi Settings$")) << readFile(log);
  const std::string settings = visible("^Tovi Settings$");
  const std::pair<const char*, int> panes[] = {{"general", 39},    {"storage", 71},
                                               {"privacy", 103},   {"agents", 135},
                                               {"shortcuts", 167}, {"about", 219}};
  for (const auto& [pane, y] : panes) {
    clickIn(settings, 75, y);
    shot(std::string("settings-") + pane);
  }
  desktop_->key("ctrl+w");
  EXPECT_TRUE(hides("^Tovi Settings$"));

  const std::string missing = missingOnANewMachine(app.pid());
  app.signal(SIGTERM);
  ASSERT_NE(app.wait(60s), -1);
  EXPECT_EQ(missing, "");
  const std::string text = readFile(recording) + readFile(log);
  EXPECT_EQ(joined(qmlWarnings(text)), "") << text;
}

TEST_F(StartupSmoke, TheFirstRunOpensWithoutAQmlWarning) {
  finishedFirstRun(false);
  const auto log = home_ / "first-run.log";
  Process app = launch(log);
  ASSERT_TRUE(logSays(log, "Onboarding shown on")) << readFile(log);
  ASSERT_TRUE(shows("^Welcome to Tovi$")) << readFile(log);
  const std::string window = visible("^Welcome to Tovi$");
  shot("first-run-welcome");
  clickIn(window, 300, 466);  // Get started
  shot("first-run-permissions");
  clickIn(window, 496, 498);  // Continue
  shot("first-run-timeline");
  app.signal(SIGTERM);
  ASSERT_NE(app.wait(60s), -1);
  const std::string text = readFile(log);
  EXPECT_EQ(joined(qmlWarnings(text)), "") << text;
}

}  // namespace
