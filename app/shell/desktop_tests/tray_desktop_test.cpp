// The tray icon as a StatusNotifier host sees it: a stand-in watcher on the desktop's session bus
// takes Tovi's item, reads its menu and chooses "Pause for an Hour", after which the menu offers
// "Resume Recording".
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "status_notifier_host.h"
#include "tovi/desktop/desktop.h"
#include "tovi_test_util.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using tovi::test::readFile;
using tovi::test::waitWithEvents;

TEST(Tray, OffersPauseAndThenResume) {
  tovi::desktop::Desktop desktop;
  const fs::path home = fs::path(desktop.scratch()) / "home";
  fs::create_directories(home / "config" / "Tovi");
  std::ofstream(home / "config" / "Tovi" / "Tovi.conf") << "[General]\nonboardingCompleted=true\n";
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("TOVI_DATA_DIR", (home / "memory").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  int argc = 1;
  char name[] = "tray-test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  tovi::test::StandInTray tray;
  ASSERT_TRUE(tray.registered());

  const fs::path log = home / "tray.log";
  auto tovi = desktop.spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  auto item = tray.waitForItem(60s);
  ASSERT_TRUE(item) << readFile(log);
  ASSERT_FALSE(item->menuPath().isEmpty()) << readFile(log);

  std::optional<int> pause;
  ASSERT_TRUE(waitWithEvents(
      [&] {
        // The rows are enabled once the memory is open and recording.
        pause = item->visibleRow(QStringLiteral("Pause for an Hour"));
        return pause && readFile(log).find("Engine opened at") != std::string::npos;
      },
      60s))
      << readFile(log);
  EXPECT_FALSE(item->visibleRow(QStringLiteral("Resume Recording")));
  EXPECT_TRUE(item->visibleRow(QStringLiteral("Quit Tovi")));

  std::optional<int> resume;
  ASSERT_TRUE(waitWithEvents(
      [&] {
        item->choose(*pause);
        waitWithEvents([&] { return false; }, 1s);
        resume = item->visibleRow(QStringLiteral("Resume Recording"));
        return resume.has_value();
      },
      60s))
      << readFile(log);
  EXPECT_FALSE(item->visibleRow(QStringLiteral("Pause for an Hour")));

  tovi.signal(SIGTERM);
  EXPECT_NE(tovi.wait(30s), -1);
}

}  // namespace
