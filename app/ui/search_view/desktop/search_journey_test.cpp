// The whole search journey on a headless desktop: the running application records terminals with
// known words, the search hot key opens search over them, typing a word shows its card with the
// word marked, Return opens the moment. Screenshots of recent moments, results and no matches.
#include <gtest/gtest.h>

#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tovi/desktop/desktop.h"
#include "tovi_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovi::desktop::Desktop;
using tovi::desktop::Process;

using tovi::test::readFile;

std::string shellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ::pclose(pipe);
  return out;
}

// The search panel on a 1600 x 900 screen: 0.65 of each side, centred; below its query row.
const QRect kResultArea(280, 157 + 80, 1040, 585 - 80);

// Pixels of the marked words' yellow (the butter accent, in which only marked text and the
// product mark are drawn, and its blends) in the panel's result area. Text drawn with subpixel
// smoothing leaves a few coloured fringes of its own, so a marked word shows as a clear rise.
int markedPixels(const QImage& shot) {
  int n = 0;
  for (int y = kResultArea.top(); y <= kResultArea.bottom() && y < shot.height(); ++y)
    for (int x = kResultArea.left(); x <= kResultArea.right() && x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 150 && c.green() > 120 && c.red() - c.blue() > 70 &&
          c.green() - c.blue() > 50 && std::abs(c.red() - c.green()) < 50)
        ++n;
    }
  return n;
}

// The share of pixels that differ between two screenshots of one size.
double changedShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1;
  long changed = 0;
  for (int y = 0; y < a.height(); y += 2)
    for (int x = 0; x < a.width(); x += 2)
      if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
  return static_cast<double>(changed) / ((a.width() / 2.0) * (a.height() / 2.0));
}

class SearchJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Desktop::available()) GTEST_SKIP() << "no headless desktop on this machine";
    desktop_ = std::make_unique<Desktop>(
        tovi::desktop::Options{.width = 1600, .height = 900, .freeAltSpace = true});
    home_ = fs::path(desktop_->scratch()) / "home";
    fs::create_directories(home_ / "config" / "Tovi");
    std::ofstream(home_ / "config" / "Tovi" / "Tovi.conf")
        << "[General]\nonboardingCompleted=true\n";
    fs::create_directories(home_ / "data");
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("TOVI_DATA_DIR", (home_ / "memory").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    shots_ = fs::path(TOVI_SCREENSHOT_DIR);
    fs::create_directories(shots_);
  }

  bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  std::string sql(const std::string& query) {
    return shellOutput("sqlite3 -readonly '" + (home_ / "memory" / "tovi.sqlite").string() +
                       "' \"" + query + "\" 2>/dev/null");
  }
  bool overlayVisible() {
    std::string ids;
    desktop_->run({"xdotool", "search", "--onlyvisible", "--name", "^Tovi$"}, &ids);
    return !ids.empty();
  }
  QImage shoot(const std::string& name) {
    const std::string path = (shots_ / name).string();
    desktop_->screenshot(path);
    return QImage(QString::fromStdString(path));
  }

  std::unique_ptr<Desktop> desktop_;
  fs::path home_;
  fs::path shots_;
};

TEST_F(SearchJourney, TheHotKeyOpensSearchATypedWordShowsItsMarkedCardAndReturnOpensTheMoment) {
  const auto term = desktop_->openXterm(
      "Ledger notes", {"  quartzmeadow lanternfish", "  copperharbor violinist"},
      tovi::desktop::Geometry{.x = 60, .y = 60, .columns = 70, .rows = 16, .fontPixels = 22});
  desktop_->focus(term);
  const auto log = home_ / "app.log";
  Process app = desktop_->spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  ASSERT_TRUE(
      waitFor([&] { return readFile(log).find("Engine opened at") != std::string::npos; }, 60s))
      << readFile(log);

  // Recorded and read: the word is in the memory, and its video has reached the file.
  ASSERT_TRUE(waitFor(
      [&] {
        return sql("SELECT count(*) FROM text_lines_fts WHERE text_lines_fts MATCH "
                   "'lanternfish'") != "0\n";
      },
      120s))
      << sql("SELECT text FROM text_lines") << readFile(log);
  std::this_thread::sleep_for(12s);  // a video fragment is written every 10 s

  // The search hot key: recent moments first.
  // (Pressed again while a busy machine has not delivered the first press.)
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    desktop_->key("shift+alt+space");
    opened = waitFor([&] { return overlayVisible(); }, 10s);
  }
  if (!opened) shoot("journey-search-hot-key-failed.png");
  ASSERT_TRUE(opened) << readFile(log);
  std::this_thread::sleep_for(2500ms);
  const QImage recent = shoot("journey-search-recent.png");
  const int markBefore = markedPixels(recent);

  // A word from the terminal: its card, with the word marked in the caption.
  desktop_->type("lanternfish");
  std::this_thread::sleep_for(3s);
  const QImage results = shoot("journey-search-results.png");
  EXPECT_GT(markedPixels(results), markBefore + 60)
      << "no marked word in the results (before " << markBefore << "); the index finds it in "
      << sql("SELECT count(*) FROM text_lines_fts WHERE text_lines_fts MATCH 'lanternfish'")
      << " lines" << readFile(log);

  // Return opens the moment over the search.
  desktop_->key("Return");
  std::this_thread::sleep_for(2s);
  const QImage moment = shoot("journey-moment.png");
  EXPECT_TRUE(overlayVisible());
  EXPECT_GT(changedShare(results, moment), 0.05) << "the moment did not open";

  // Back to the search, and a word that was never on screen.
  desktop_->key("Escape");
  std::this_thread::sleep_for(1500ms);
  desktop_->key("ctrl+a");
  desktop_->type("xylophonequagmire");
  std::this_thread::sleep_for(3s);
  const QImage none = shoot("journey-search-no-matches.png");
  EXPECT_LT(markedPixels(none), markedPixels(results) - 60);

  app.signal(SIGTERM);
  EXPECT_NE(app.wait(30s), -1);
}

}  // namespace
