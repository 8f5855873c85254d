// The context services against a real desktop: Xvfb, a window manager, the accessibility bus and
// a Qt test window of known words.
#include "tovi/atspi/secure_input.h"
#include "tovi/context/accessibility_text.h"
#include "tovi/context/focus_tracker.h"
#include "tovi/context/permissions.h"
#include "tovi/context/x11_focus_source.h"
#include "tovi/desktop/desktop.h"

#include "runtime_test_util.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

namespace tovi::context {
namespace {

using namespace std::chrono_literals;
using runtime::test::runOn;

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

WindowGeometry geometryOf(desktop::Desktop& d, const std::string& window) {
  std::string out;
  d.run({"xdotool", "getwindowgeometry", "--shell", window}, &out);
  WindowGeometry g;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

TEST(ContextDesktop, ReadsTheTestWindowsTextButNeverItsPassword) {
  desktop::Desktop d({.width = 1920, .height = 1080, .accessibility = true});
  auto window = d.spawn({TOVI_TEST_WINDOW});
  std::string id;
  ASSERT_EQ(d.run({"xdotool", "search", "--sync", "--name", "Context test window"}, &id), 0);
  id = trimmed(id.substr(0, id.find('\n')));
  const WindowGeometry g = geometryOf(d, id);
  ASSERT_GT(g.width, 0);

  AccessibilityTextReader reader;
  const QRectF display(0, 0, 1920, 1080);
  AccessibilityReading reading;
  auto texts = [&] {
    QStringList all;
    for (const auto& line : reading.lines) all << line.text;
    return all;
  };
  // The application registers on the accessibility bus shortly after its window shows.
  const auto giveUp = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < giveUp) {
    reading =
        runOn(runtime::processPool().get_executor(),
              reader.read(QStringLiteral("exec:tovi_context_test_window"), window.pid(), display));
    if (texts().contains(QStringLiteral("Submit order"))) break;
    std::this_thread::sleep_for(200ms);
  }
  const QStringList all = texts();
  for (const char* expected : {"Invoice number 4711", "alpha entry text", "quartz meadow lantern",
                               "violet harbor engine", "silver canyon", "Submit order"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(expected)))
        << expected << " in " << all.join(" | ").toStdString();
  for (const auto& line : reading.lines) {
    EXPECT_FALSE(line.text.contains(QStringLiteral("hunter2"))) << line.text.toStdString();
    const QRectF px(line.box.x() * 1920, line.box.y() * 1080, line.box.width() * 1920,
                    line.box.height() * 1080);
    // Qt places its accessible objects from the window's position before the window manager's
    // frame moved it: allow the frame's width above and to the left.
    EXPECT_TRUE(QRectF(g.x - 32, g.y - 32, g.width + 34, g.height + 34).contains(px))
        << line.text.toStdString() << " at " << px.x() << "," << px.y() << " " << px.width() << "x"
        << px.height();
  }
  EXPECT_GT(reading.nodes, 5);
  // The focused password field turned secure input on.
  EXPECT_TRUE(atspi::isSecureInputActive());
  EXPECT_TRUE(FocusTracker::isSecureInputActive());

  // Tovi's own process is never read.
  const auto own =
      runOn(runtime::processPool().get_executor(),
            reader.read(QStringLiteral("exec:tovi_context_desktop_tests"), ::getpid(), display));
  EXPECT_EQ(own, AccessibilityReading::empty());
  window.stop();
}

// The next event within `wait`, or nothing.
std::optional<FocusEvent> nextEvent(FocusTracker& tracker, std::chrono::milliseconds wait) {
  std::stop_source stop;
  auto future = asio::co_spawn(runtime::processPool(), tracker.events().next(stop.get_token()),
                               asio::use_future);
  if (future.wait_for(wait) != std::future_status::ready) {
    stop.request_stop();
    future.wait();
    return std::nullopt;
  }
  return future.get();
}

std::optional<QString> changedTitle(const std::optional<FocusEvent>& event) {
  if (!event || !std::holds_alternative<FocusChanged>(*event)) return std::nullopt;
  return std::get<FocusChanged>(*event).context.windowTitle.value_or(QString());
}

TEST(ContextDesktop, FocusFollowsActivationsAndFoldsTitleBursts) {
  desktop::Desktop d;
  const auto left = d.openXterm("left window", {"alpha"});
  const auto right = d.openXterm("right window", {"beta"}, {.x = 900});
  d.focus(left);
  auto display = x11::Display::open();
  auto tracker = FocusTracker::make(std::make_shared<X11FocusSource>(display, false), 120);
  runOn(runtime::processPool().get_executor(), tracker->start());
  EXPECT_EQ(changedTitle(nextEvent(*tracker, 5s)), QStringLiteral("left window"));

  ASSERT_EQ(d.run({"xdotool", "windowactivate", std::to_string(right)}), 0);
  const auto activated = nextEvent(*tracker, 5s);
  ASSERT_TRUE(activated && std::holds_alternative<FocusChanged>(*activated));
  const auto& context = std::get<FocusChanged>(*activated).context;
  EXPECT_EQ(context.windowTitle, QStringLiteral("right window"));
  EXPECT_FALSE(context.bundleID.isEmpty());
  EXPECT_TRUE(context.bundleID.contains(QStringLiteral("xterm"), Qt::CaseInsensitive))
      << context.bundleID.toStdString();
  EXPECT_EQ(nextEvent(*tracker, 300ms), std::nullopt);  // one event for one activation

  // Three title changes from one process, well within the 40 ms: one refresh, the last title.
  const std::string w = std::to_string(right);
  ASSERT_EQ(d.run({"xdotool", "set_window", "--name", "one", w, "set_window", "--name", "two", w,
                   "set_window", "--name", "three", w}),
            0);
  EXPECT_EQ(changedTitle(nextEvent(*tracker, 5s)), QStringLiteral("three"));
  EXPECT_EQ(nextEvent(*tracker, 500ms), std::nullopt);
  runOn(runtime::processPool().get_executor(), tracker->stop());
}

// Whether `condition` holds within `limit`, asked every 50 ms.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// A password field turns secure input on; moving to a window that tells the accessibility bus
// nothing (a terminal) turns it off, and coming back to the password field turns it on again.
TEST(ContextDesktop, SecureInputFollowsThePasswordFieldAcrossWindows) {
  desktop::Desktop d({.accessibility = true});
  const auto terminal = d.openXterm("plain terminal", {"ls -l"}, {.x = 900});
  // Debian's own Python, which has the GTK bindings.
  auto gtk = d.spawn({"/usr/bin/python3", TOVI_PASSWORD_WINDOW, "--title", "Sign in"});
  std::string id;
  ASSERT_EQ(d.run({"xdotool", "search", "--sync", "--name", "Sign in"}, &id), 0);
  const auto password =
      static_cast<std::uint32_t>(std::stoul(trimmed(id.substr(0, id.find('\n')))));
  auto display = x11::Display::open();
  auto tracker = FocusTracker::make(std::make_shared<X11FocusSource>(display), 120);
  runOn(runtime::processPool().get_executor(), tracker->start());
  const auto secure = [] { return FocusTracker::isSecureInputActive(); };

  d.focus(password);
  d.type("hunter2");
  ASSERT_TRUE(eventually(secure)) << "the focused password field turns secure input on";
  d.focus(terminal);
  EXPECT_TRUE(eventually([&] { return !secure(); })) << "the terminal tells the bus nothing";
  d.type("echo recorded");
  EXPECT_FALSE(secure());
  d.focus(password);
  EXPECT_TRUE(eventually(secure)) << "back in the password field";
  d.key("shift+Tab");  // the focus moves to the user entry of the same window
  EXPECT_TRUE(eventually([&] { return !secure(); })) << "the password field lost the focus";
  runOn(runtime::processPool().get_executor(), tracker->stop());
  gtk.stop();
}

// A Wayland session's X display answers a grab, but the windows of Wayland applications come out
// black: the screen counts as not recordable, with the reason.
TEST(ContextDesktop, AWaylandSessionIsNotRecordedThoughItsXDisplayAnswers) {
  desktop::Desktop d;
  EXPECT_TRUE(Permissions::screenRecordingGranted());
  EXPECT_EQ(Permissions::screenRecordingProblem(), std::nullopt);
  ::setenv("XDG_SESSION_TYPE", "wayland", 1);
  EXPECT_FALSE(Permissions::screenRecordingGranted());
  const auto problem = Permissions::screenRecordingProblem();
  ::unsetenv("XDG_SESSION_TYPE");
  ASSERT_TRUE(problem);
  EXPECT_TRUE(problem->contains(QStringLiteral("Wayland session"))) << problem->toStdString();
}

TEST(ContextDesktop, IdleAfterTheThresholdResumedOnInput) {
  desktop::Desktop d;
  d.focus(d.openXterm("idle window", {"gamma"}));
  auto display = x11::Display::open();
  auto tracker = FocusTracker::make(std::make_shared<X11FocusSource>(display, false), 1);
  d.movePointer(10, 10);
  runOn(runtime::processPool().get_executor(), tracker->start());
  ASSERT_TRUE(changedTitle(nextEvent(*tracker, 5s)));
  // The poll 5 s after the start finds more than a second without input.
  const auto idle = nextEvent(*tracker, 12s);
  ASSERT_TRUE(idle && std::holds_alternative<FocusIdle>(*idle));
  // Input that goes on until the next poll finds less than the threshold since the last one.
  std::atomic<bool> typing{true};
  std::thread input([&] {
    for (int i = 0; typing; ++i) {
      d.movePointer(200 + i % 50, 200);
      std::this_thread::sleep_for(200ms);
    }
  });
  const auto resumed = nextEvent(*tracker, 12s);
  typing = false;
  input.join();
  ASSERT_TRUE(resumed && std::holds_alternative<FocusResumed>(*resumed));
  runOn(runtime::processPool().get_executor(), tracker->stop());
}

}  // namespace
}  // namespace tovi::context
