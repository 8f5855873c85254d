// Global hot keys on a headless X server with openbox: presses reach the handler once however
// long the key is held, Num Lock changes nothing, and a key the window manager holds is reported.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <cstdlib>
#include <map>
#include <memory>

#include "tovi/desktop/desktop.h"
#include "tovi/hotkeys/hot_key_center.h"
#include "tovi/log/log.h"
#include "tovi/system/global_hot_keys.h"

namespace tovi::system {
namespace {

using Action = model::GlobalShortcut::Action;

class HotKeysOnDesktop {
 public:
  explicit HotKeysOnDesktop(desktop::Options options) : desktop_(options) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  ~HotKeysOnDesktop() {
    keys.reset();
    app_.reset();
  }

  void start() {
    keys =
        std::make_unique<GlobalHotKeys>([this](Action action) { ++presses[action]; },
                                        QString::fromStdString(desktop_.scratch() + "/Tovi.conf"));
    pump(200);
  }
  // Lets the application read what the X server sent meanwhile.
  void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
  }
  void press(const std::string& keys) {
    desktop_.key(keys);
    pump(300);
  }
  // Pumps until the condition holds (a loaded machine may take a while); false when it never does.
  template <class Condition>
  bool waitFor(Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > 10000) return false;
      pump(20);
    }
    return true;
  }

  desktop::Desktop desktop_;
  std::unique_ptr<GlobalHotKeys> keys;
  std::map<Action, int> presses;

 private:
  int argc_ = 1;
  char name_[16] = "hotkeys";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

TEST(GlobalHotKeysOnX11, OnePressPerHoldAndNumLockChangesNothing) {
  if (!desktop::Desktop::available()) GTEST_SKIP() << "no headless desktop on this machine";
  desktop::Options options;
  options.freeAltSpace = true;
  HotKeysOnDesktop d(options);
  log::Capture log("GlobalHotKeys");
  d.start();
  EXPECT_FALSE(log.contains("taken"));

  d.desktop_.keyDown("alt+space");
  d.pump(1500);  // long enough for the server to repeat the key
  d.desktop_.keyUp("alt+space");
  d.pump(300);
  EXPECT_TRUE(d.waitFor([&] { return d.presses[Action::timeline] == 1; }));
  d.pump(300);
  EXPECT_EQ(d.presses[Action::timeline], 1);  // the repeats of the held key fire nothing
  // The press's server time is kept for the window its handler shows.
  const std::uint32_t firstTime = hotkeys::HotKeyCenter::lastPressTime();
  EXPECT_NE(firstTime, 0u);

  d.press("Num_Lock");
  d.press("alt+space");
  EXPECT_TRUE(d.waitFor([&] { return d.presses[Action::timeline] == 2; }));
  EXPECT_GT(hotkeys::HotKeyCenter::lastPressTime(), firstTime);
  d.press("Num_Lock");
  d.press("shift+alt+space");
  EXPECT_TRUE(d.waitFor([&] { return d.presses[Action::search] == 1; }));
  EXPECT_TRUE(d.waitFor([&] { return d.presses[Action::timeline] == 2; }));

  // Paused while a new shortcut is recorded: nothing fires.
  d.keys->setPaused(true);
  d.press("alt+space");
  d.keys->setPaused(false);
  d.press("alt+space");
  EXPECT_TRUE(d.waitFor([&] { return d.presses[Action::timeline] == 3; }));
  d.pump(300);
  EXPECT_EQ(d.presses[Action::timeline], 3);
}

TEST(GlobalHotKeysOnX11, AKeyTheWindowManagerHoldsIsReported) {
  if (!desktop::Desktop::available()) GTEST_SKIP() << "no headless desktop on this machine";
  HotKeysOnDesktop d(desktop::Options{});
  log::Capture log("GlobalHotKeys");
  d.start();
  EXPECT_TRUE(
      log.contains("A saved shortcut is taken by another app; it does not work until changed"));
  d.press("shift+alt+space");
  EXPECT_TRUE(d.waitFor([&] { return d.presses[Action::search] == 1; }));

  // Proposing the taken key again is refused and the search shortcut keeps working.
  EXPECT_EQ(d.keys->apply(model::ShortcutSet::defaults()),
            model::ShortcutProblem::usedByAnotherApp());
  d.press("shift+alt+space");
  EXPECT_TRUE(d.waitFor([&] { return d.presses[Action::search] == 2; }));

  // A free key is adopted and saved.
  model::ShortcutSet set = model::ShortcutSet::defaults();
  set.timeline.keyCode = 17;  // T
  set.timeline.modifiers =
      model::GlobalShortcut::Modifiers::control | model::GlobalShortcut::Modifiers::option;
  set.timeline.key = QStringLiteral("T");
  EXPECT_EQ(d.keys->apply(set), std::nullopt);
  d.press("ctrl+alt+t");
  EXPECT_TRUE(d.waitFor([&] { return d.presses[Action::timeline] == 1; }));
  d.keys.reset();
  d.start();  // the saved set comes back
  EXPECT_EQ(d.keys->shortcuts(), set);
}

}  // namespace
}  // namespace tovi::system
