// A user's session with the real memory service and recorder on a headless desktop with the
// accessibility bus: a password field, a lock and unlock, a settings edit after a resume from
// the tray, and a window with a large accessible list in front. Frames are stored on both sides
// of each event, none while the password field or the lock is in front, and the process's memory
// stays flat.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <QtCore/QDateTime>
#include <QtGui/QGuiApplication>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tovi/agents/agent_client_installer.h"
#include "tovi/desktop/desktop.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/pool.h"
#include "tovi/shell/app_environment.h"
#include "tovi/ui/settings/settings_model.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovi::model::RecorderStatus;

template <class T>
T run(asio::awaitable<T> op) {
  return asio::co_spawn(tovi::runtime::processPool(), std::move(op), asio::use_future).get();
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s.substr(0, s.find('\n'));
}

// The heap this process holds live, in megabytes (without the sanitizer's quarantine of freed
// blocks, which a resident size would count).
long liveHeapMegabytes() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1'000'000);
#else
  return static_cast<long>(mallinfo2().uordblks / 1'000'000);
#endif
}

class Desk final : public tovi::ui::SettingsDesktop {
 public:
  std::vector<tovi::ui::RunningApplication> runningApplications() override { return {}; }
  void showItem(const QString&) override {}
  void openFolder(const QString&) override {}
  void copyText(const QString&) override {}
};

// Types into whatever has the focus every second: in a terminal a command that fills the screen
// with new numbers, so each capture shows a change worth keeping.
class Typist {
 public:
  explicit Typist(tovi::desktop::Desktop& d)
      : thread_([this, &d] {
          for (int i = 0; running_; ++i) {
            if (!paused_)
              d.type("seq " + std::to_string(1000 * i) + " " + std::to_string(1000 * i + 40) +
                     "\n");
            std::this_thread::sleep_for(1s);
          }
        }) {}
  ~Typist() {
    running_ = false;
    thread_.join();
  }
  // Nobody at the keyboard (while the screen is locked).
  void pause(bool paused) { paused_ = paused; }

 private:
  std::atomic<bool> running_{true};
  std::atomic<bool> paused_{false};
  std::thread thread_;
};

TEST(Session, RecordingGoesOnAcrossPasswordsLocksSettingsAndLargeLists) {
  tovi::desktop::Desktop d({.width = 1280, .height = 720, .accessibility = true});
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "session-test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const fs::path home = fs::path(d.scratch()) / "home";
  fs::create_directories(home / "config");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  const QString memory = QString::fromStdString((home / "memory").string());

  auto environment = run(tovi::shell::AppEnvironment::open(memory, memory));
  auto service = environment->service();
  const auto terminal = d.openXterm("session terminal", {"ready"});
  const auto notes = d.openXterm("notes terminal", {"notes"}, {.x = 640, .dark = true});
  d.focus(terminal);
  // Work that the recorder keeps: a switch between the two terminals every 3 s (each switch
  // keeps a frame), for `time`, ending in `terminal`.
  const auto work = [&](std::chrono::seconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    for (bool other = true; std::chrono::steady_clock::now() < end; other = !other) {
      d.focus(other ? notes : terminal);
      std::this_thread::sleep_for(3s);
    }
    d.focus(terminal);
  };
  run(service->startIfEnabled());
  const auto statusWithin = [&](RecorderStatus::Kind kind, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (service->currentStatus().kind() != kind && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(100ms);
    return service->currentStatus().kind() == kind;
  };
  ASSERT_TRUE(statusWithin(RecorderStatus::Kind::recording, 30s));

  std::vector<std::pair<std::string, QDateTime>> marks;
  const auto mark = [&](const std::string& name) {
    marks.emplace_back(name, QDateTime::currentDateTimeUtc());
  };
  Typist typist(d);
  work(10s);
  const long memoryAtStart = liveHeapMegabytes();
  mark("terminal");

  // A password field in front: nothing is kept; the terminal again: frames are kept.
  auto gtk = d.spawn({"/usr/bin/python3", TOVI_PASSWORD_WINDOW, "--title", "Sign in"});
  std::string id;
  ASSERT_EQ(d.run({"xdotool", "search", "--sync", "--name", "Sign in"}, &id), 0);
  d.focus(static_cast<std::uint32_t>(std::stoul(trimmed(id))));
  mark("password");
  std::this_thread::sleep_for(10s);
  d.focus(terminal);
  mark("after password");
  work(10s);

  // The screen locks and unlocks.
  const auto screenSaver = [&](bool on) {
    d.run({"dbus-send", "--session", "--type=signal", "/org/freedesktop/ScreenSaver",
           "org.freedesktop.ScreenSaver.ActiveChanged", on ? "boolean:true" : "boolean:false"});
  };
  typist.pause(true);
  screenSaver(true);
  mark("locked");
  EXPECT_TRUE(statusWithin(RecorderStatus::Kind::paused, 10s));
  std::this_thread::sleep_for(8s);
  screenSaver(false);
  typist.pause(false);
  mark("unlocked");
  EXPECT_TRUE(statusWithin(RecorderStatus::Kind::recording, 10s));
  work(10s);

  // Recording switched off in the settings window, resumed from the tray, then another edit in
  // the window that stayed open: recording goes on.
  asio::io_context io;
  Desk desk;
  tovi::ui::SettingsModel settings(service, environment->agents(), desk, io.get_executor(),
                                   tovi::runtime::processClock());
  const auto pump = [&](std::chrono::milliseconds time, const std::function<bool()>& until) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end && !(until && until())) {
      io.restart();
      io.poll();
      std::this_thread::sleep_for(20ms);
    }
  };
  settings.show();
  pump(10s, [&] { return settings.ready(); });
  ASSERT_TRUE(settings.ready());
  const auto status = [&] { return service->currentStatus().kind(); };
  settings.document().setIsRecording(false);
  settings.close();
  pump(15s, [&] { return status() == RecorderStatus::Kind::stopped; });
  EXPECT_EQ(status(), RecorderStatus::Kind::stopped);
  settings.show();  // the window stays open from here on
  pump(5s, {});
  run(service->setRecording(true));  // the tray's "Resume Recording"
  pump(30s, [&] { return status() == RecorderStatus::Kind::recording; });
  EXPECT_EQ(status(), RecorderStatus::Kind::recording);
  pump(2s, {});
  settings.document().setCaptureIntervalSeconds(3);
  pump(5s, {});  // the edit is saved 300 ms later
  mark("settings edited");
  for (int i = 0; i < 4; ++i) {
    d.focus(i % 2 ? terminal : notes);
    pump(3s, {});
  }
  EXPECT_EQ(service->currentStatus().kind(), RecorderStatus::Kind::recording);
  EXPECT_TRUE(settings.document().settings().isRecording);

  // A window with a large accessible list in front (its user entry focused).
  auto ledger =
      d.spawn({"/usr/bin/python3", TOVI_PASSWORD_WINDOW, "--title", "Ledger", "--rows", "3000"});
  ASSERT_EQ(d.run({"xdotool", "search", "--sync", "--name", "Ledger"}, &id, 60s), 0);
  const auto ledgerWindow = static_cast<std::uint32_t>(std::stoul(trimmed(id)));
  d.focus(ledgerWindow);
  d.key("shift+Tab");
  mark("large list");
  // Each switch to it keeps a frame, which waits for the list window's accessibility text.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(3s);
    d.focus(terminal);
    std::this_thread::sleep_for(3s);
    d.focus(ledgerWindow);
  }
  std::this_thread::sleep_for(3s);
  mark("end");
  const long memoryAtEnd = liveHeapMegabytes();

  // The text of the last frames is read before they are counted.
  std::this_thread::sleep_for(10s);
  const auto framesBetween = [&](const QDateTime& from, const QDateTime& to) {
    const auto track = run(service->timelineTrack(tovi::model::DateRange(from, to)));
    return track.frames().size();
  };
  const auto at = [&](const std::string& name) {
    for (const auto& [n, t] : marks)
      if (n == name) return t;
    return QDateTime();
  };
  std::string diagnosis;
  {
    const auto all = run(service->timelineTrack(
        tovi::model::DateRange(at("terminal").addSecs(-3600), QDateTime::currentDateTimeUtc())));
    std::string seen;
    for (const auto& f : all.frames())
      seen += f.capturedAt.toUTC().toString("HH:mm:ss").toStdString() + " ";
    std::string times;
    for (const auto& [n, t] : marks) times += n + "@" + t.toString("HH:mm:ss").toStdString() + " ";
    diagnosis = "frames kept at " + seen + "\nevents at " + times;
  }
  SCOPED_TRACE(diagnosis);
  EXPECT_GT(framesBetween(at("terminal").addSecs(-8), at("terminal")), 0u) << "before anything";
  EXPECT_EQ(framesBetween(at("password").addSecs(3), at("after password")), 0u)
      << "nothing is kept while a password field has the focus";
  EXPECT_GT(framesBetween(at("after password").addSecs(2), at("locked")), 0u)
      << "the terminal after the password field";
  EXPECT_EQ(framesBetween(at("locked").addSecs(3), at("unlocked")), 0u) << "locked";
  EXPECT_GT(framesBetween(at("unlocked").addSecs(2), at("settings edited").addSecs(-8)), 0u)
      << "after the unlock";
  EXPECT_GT(framesBetween(at("settings edited"), at("large list")), 0u)
      << "after a settings edit that followed a resume from the tray";
  EXPECT_GE(framesBetween(at("large list"), at("end")), 3u) << "a large list in front";
  EXPECT_LT(memoryAtEnd - memoryAtStart, 100) << memoryAtStart << " MB, then " << memoryAtEnd;

  ledger.stop();
  gtk.stop();
  run(service->shutdown());
}

}  // namespace
