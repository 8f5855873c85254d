/*
 * Tests DesktopSession against a fake logind and GNOME screen saver served by a Peer on a private
 * dbus-daemon, with both the system and the session bus options pointed at that one daemon. SetUp
 * registers the fake objects on the peer's thread and then resets FakeLogind's static state. Each
 * test starts a session through await, which runs the coroutine on runtime::processPool and blocks
 * on its future. emit and changeProperty send signals from the peer's thread, and Received gathers
 * the reported SessionChange values under a mutex so the test thread can wait for a count.
 */
#include "tovi/session/desktop_session.h"

#include "private_bus.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovi::session {
namespace {

// Every lookup in the fake answers with this path, whether by PID or by id "c7", and every session
// signal and property change is sent on it.
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

// logind as far as the session watcher asks it: the manager's GetSessionByPID and
// PrepareForSleep, the session's Active and LockedHint, Lock and Unlock.
struct FakeLogind {
  // The callbacks get nullptr as userdata, so the fake's state lives in statics; they are atomic
  // because the peer thread reads what the test thread writes.
  static inline std::atomic<bool> locked{false};
  static inline std::atomic<bool> active{true};
  // Whether GetSessionByPID knows this process (not for one the systemd user manager started).
  static inline std::atomic<bool> knowsProcess{true};
  // The id the "auto" session resolves to; empty: it has none.
  static inline std::string autoId;
  // What GetActive on org.gnome.ScreenSaver answers; it is unrelated to logind's Active property.
  static inline std::atomic<bool> gnomeSaverActive{false};

  // The error reply stands for a process started outside any login session, so the watcher has to
  // find the session some other way.
  static int getSessionByPid(sd_bus_message* m, void*, sd_bus_error* error) {
    if (!knowsProcess)
      return sd_bus_error_set(error, "org.freedesktop.login1.NoSessionForPID", "no session");
    return sd_bus_reply_method_return(m, "o", kSessionPath);
  }
  static int getSession(sd_bus_message* m, void*, sd_bus_error* error) {
    const char* id = nullptr;
    // Only the id "c7" resolves; any other id, or a message that holds no string, gets
    // NoSuchSession.
    if (sd_bus_message_read(m, "s", &id) < 0 || std::string(id) != "c7")
      return sd_bus_error_set(error, "org.freedesktop.login1.NoSuchSession", "no such session");
    return sd_bus_reply_method_return(m, "o", kSessionPath);
  }
  static int getAutoId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                       sd_bus_error* error) {
    // An empty autoId makes reading Id fail, so the "auto" session resolves to nothing.
    if (autoId.empty()) return sd_bus_error_set(error, "org.freedesktop.login1.NoSuchSession", "");
    return sd_bus_message_append(reply, "s", autoId.c_str());
  }
  static int getActive(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "b", static_cast<int>(gnomeSaverActive.load()));
  }
  static int getBool(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                     void*, sd_bus_error*) {
    // One getter serves both properties: any name other than LockedHint reads active.
    const bool value = std::string(property) == "LockedHint" ? locked.load() : active.load();
    return sd_bus_message_append(reply, "b", static_cast<int>(value));
  }
};

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetSessionByPID", "u", "o", &FakeLogind::getSessionByPid,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetSession", "s", "o", &FakeLogind::getSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END,
};

// Because of EMITS_CHANGE, the PropertiesChanged that changeProperty sends carries the value
// getBool reads at that moment.
const sd_bus_vtable kSession[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Active", "b", &FakeLogind::getBool, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("LockedHint", "b", &FakeLogind::getBool, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_SIGNAL("Lock", "", 0),
    SD_BUS_SIGNAL("Unlock", "", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kAutoSession[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Id", "s", &FakeLogind::getAutoId, 0, 0),
    SD_BUS_VTABLE_END,
};

// Served on the same connection, which also requests the org.gnome.ScreenSaver name in SetUp.
const sd_bus_vtable kGnomeSaver[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetActive", "", "b", &FakeLogind::getActive, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ActiveChanged", "b", 0),
    SD_BUS_VTABLE_END,
};

// Collects the changes a source reports.
struct Received {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<SessionChange> changes;

  void add(SessionChange c) {
    std::lock_guard lock(mutex);
    changes.push_back(c);
    cv.notify_all();
  }
  // Waits until `n` changes arrived; returns them all.
  std::vector<SessionChange> waitFor(std::size_t n) {
    std::unique_lock lock(mutex);
    // The wait is bounded at 30 seconds; on timeout it returns whatever arrived, so the comparison
    // fails instead of the test hanging.
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return changes.size() >= n; });
    return changes;
  }
};

template <class T>
T await(asio::awaitable<T> op) {
  // future.get rethrows on the test thread any exception that leaves the coroutine.
  auto future = asio::co_spawn(runtime::processPool(), std::move(op), asio::use_future);
  return future.get();
}

class DesktopSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty address means the pipe or the daemon failed, so nothing in the test could connect.
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    ASSERT_TRUE(logind.ok());
    // Registration runs on the peer's thread because that thread alone drives the connection.
    logind.run([this](sd_bus* b) {
      ASSERT_GE(sd_bus_add_object_vtable(b, &logind.vtableSlot_, "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", kManager, nullptr),
                0);
      ASSERT_GE(sd_bus_add_object_vtable(b, &logind.sessionSlot_, kSessionPath,
                                         "org.freedesktop.login1.Session", kSession, nullptr),
                0);
      ASSERT_GE(sd_bus_add_object_vtable(b, &autoSlot, "/org/freedesktop/login1/session/auto",
                                         "org.freedesktop.login1.Session", kAutoSession, nullptr),
                0);
      ASSERT_GE(sd_bus_add_object_vtable(b, &saverSlot, "/org/gnome/ScreenSaver",
                                         "org.gnome.ScreenSaver", kGnomeSaver, nullptr),
                0);
      ASSERT_GE(sd_bus_request_name(b, "org.freedesktop.login1", 0), 0);
      ASSERT_GE(sd_bus_request_name(b, "org.gnome.ScreenSaver", 0), 0);
    });
    // The statics outlive each fixture, so they are reset for every test.
    FakeLogind::locked = false;
    FakeLogind::active = true;
    FakeLogind::knowsProcess = true;
    FakeLogind::autoId.clear();
    FakeLogind::gnomeSaverActive = false;
  }
  // The manager and session slots are released by Peer's destructor; only the two slots this
  // fixture owns are released here.
  void TearDown() override {
    logind.run([this](sd_bus*) {
      sd_bus_slot_unref(autoSlot);
      sd_bus_slot_unref(saverSlot);
    });
  }

  DesktopSession::Options options() {
    DesktopSession::Options o;
    // Both buses point at the same daemon, so the one peer serves logind and the screen saver
    // alike.
    o.systemBus = Bus::at(bus.address());
    o.sessionBus = Bus::at(bus.address());
    return o;
  }

  // With std::nullopt the signal has no arguments (Lock, Unlock); with a value it carries one
  // boolean.
  void emit(const char* path, const char* interface, const char* member, std::optional<bool> arg) {
    // run waits until the peer's thread has sent the signal, so signals leave in the order they
    // are emitted.
    logind.run([&](sd_bus* b) {
      if (arg)
        sd_bus_emit_signal(b, path, interface, member, "b", static_cast<int>(*arg));
      else
        sd_bus_emit_signal(b, path, interface, member, "");
    });
  }
  void changeProperty(const char* name) {
    logind.run([&](sd_bus* b) {
      sd_bus_emit_properties_changed(b, kSessionPath, "org.freedesktop.login1.Session", name,
                                     nullptr);
    });
  }

  test::PrivateBus bus;
  test::Peer logind{bus.address()};
  sd_bus_slot* autoSlot = nullptr;
  sd_bus_slot* saverSlot = nullptr;
};

TEST_F(DesktopSessionTest, SleepLockSwitchAndScreenSaverBeginAndEnd) {
  FakeLogind::locked = false;
  FakeLogind::active = true;
  DesktopSession session(options());
  Received received;
  // Empty because at start the session is unlocked and active and the saver is off.
  EXPECT_TRUE(await(session.start([&](SessionChange c) { received.add(c); })).empty());

  // Each begin and end pair maps to a pair of changes: true then false here gives {sleep, false}
  // followed by {sleep, true}.
  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", true);
  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", false);
  emit(kSessionPath, "org.freedesktop.login1.Session", "Lock", std::nullopt);
  emit(kSessionPath, "org.freedesktop.login1.Session", "Unlock", std::nullopt);
  // Set before the change is sent, so getBool reports it: LockedHint true gives {lock, false}, and
  // Active false then gives {switchedOut, false}.
  FakeLogind::locked = true;
  changeProperty("LockedHint");
  FakeLogind::active = false;
  changeProperty("Active");
  // Nothing is registered at the freedesktop screen saver path, yet the expected list shows that
  // its ActiveChanged counts as well.
  emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", true);
  emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", false);

  const std::vector<SessionChange> expected = {
      {InactiveReason::sleep, false},       {InactiveReason::sleep, true},
      {InactiveReason::lock, false},        {InactiveReason::lock, true},
      {InactiveReason::lock, false},        {InactiveReason::switchedOut, false},
      {InactiveReason::screenSaver, false}, {InactiveReason::screenSaver, true},
  };
  EXPECT_EQ(received.waitFor(expected.size()), expected);

  await(session.stop());
  // After this Unlock, the probe's own Lock marks a point by which any late delivery to the
  // stopped session would already have been counted.
  emit(kSessionPath, "org.freedesktop.login1.Session", "Unlock", std::nullopt);
  // Nothing after stop: a later signal that did arrive would have come before this one.
  Received after;
  DesktopSession probe(options());
  await(probe.start([&](SessionChange c) { after.add(c); }));
  emit(kSessionPath, "org.freedesktop.login1.Session", "Lock", std::nullopt);
  after.waitFor(1);
  EXPECT_EQ(received.changes.size(), expected.size());
  await(probe.stop());
}

TEST_F(DesktopSessionTest, ReasonsPresentAtStartAreReported) {
  FakeLogind::locked = true;
  FakeLogind::active = false;
  DesktopSession::Options o = options();
  // A display reported as asleep at start shows up as displaySleep.
  o.displayPower = [] { return std::optional<bool>(true); };
  DesktopSession session(o);
  auto present = await(session.start([](SessionChange) {}));
  // Sorted so the check does not depend on the order start reports in; the expected list follows
  // the same sort.
  std::sort(present.begin(), present.end());
  EXPECT_EQ(present,
            (std::vector<InactiveReason>{InactiveReason::displaySleep, InactiveReason::lock,
                                         InactiveReason::switchedOut}));
  await(session.stop());
}

// Applications that the systemd user manager starts belong to no login session: the session is
// found by $XDG_SESSION_ID, else as the user's display session, and its lock is followed.
TEST_F(DesktopSessionTest, TheSessionIsFoundWhenThisProcessHasNone) {
  struct Case {
    const char* name;
    std::string sessionId;
    std::string autoId;
    bool knowsProcess;
  };
  // Each case leaves one way open: the sessionId option looked up through GetSession, the "auto"
  // session's Id, or GetSessionByPID.
  const Case cases[] = {
      {"XDG_SESSION_ID", "c7", "", false},
      {"the user's display session", "", "c7", false},
      {"this process's session", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both statics are set in each case because nothing resets them between cases.
    FakeLogind::autoId = c.autoId;
    FakeLogind::knowsProcess = c.knowsProcess;
    DesktopSession::Options o = options();
    o.sessionId = c.sessionId;
    DesktopSession session(o);
    Received received;
    await(session.start([&](SessionChange change) { received.add(change); }));
    emit(kSessionPath, "org.freedesktop.login1.Session", "Lock", std::nullopt);
    EXPECT_EQ(received.waitFor(1), (std::vector<SessionChange>{{InactiveReason::lock, false}}));
    await(session.stop());
  }
}

TEST_F(DesktopSessionTest, TheGnomeScreenSaverCounts) {
  // With the saver active at start, start reports screenSaver; false then ends it as {screenSaver,
  // true}, and true begins it again.
  FakeLogind::gnomeSaverActive = true;
  DesktopSession session(options());
  Received received;
  EXPECT_EQ(await(session.start([&](SessionChange c) { received.add(c); })),
            std::vector<InactiveReason>{InactiveReason::screenSaver});
  emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", false);
  emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", true);
  EXPECT_EQ(received.waitFor(2),
            (std::vector<SessionChange>{{InactiveReason::screenSaver, true},
                                        {InactiveReason::screenSaver, false}}));
  await(session.stop());
}

// A locker that sets no hint and sends no unlock: the lock ends once input arrives. A lock the
// hint shows lasts, input or not, until the hint says it ended (even without a signal).
TEST_F(DesktopSessionTest, ALockWithNoVisibleEndEndsWhenInputArrives) {
  DesktopSession::Options o = options();
  // The idle time of 10 ms is always shorter than the 50 ms poll, so every poll sees input.
  o.displayPollInterval = std::chrono::milliseconds(50);
  o.inputIdle = [] { return std::optional(std::chrono::milliseconds(10)); };
  {
    DesktopSession session(o);
    Received received;
    await(session.start([&](SessionChange c) { received.add(c); }));
    // This Lock comes with no LockedHint, so the first poll that sees input ends it and gives the
    // second change.
    emit(kSessionPath, "org.freedesktop.login1.Session", "Lock", std::nullopt);
    EXPECT_EQ(received.waitFor(2), (std::vector<SessionChange>{{InactiveReason::lock, false},
                                                               {InactiveReason::lock, true}}));
    await(session.stop());
  }
  {
    DesktopSession session(o);
    Received received;
    await(session.start([&](SessionChange c) { received.add(c); }));
    FakeLogind::locked = true;
    changeProperty("LockedHint");
    EXPECT_EQ(received.waitFor(1), (std::vector<SessionChange>{{InactiveReason::lock, false}}));
    // At 50 ms a poll, 400 ms spans eight polls, and none of them may end a lock that the hint
    // shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // eight polls with input
    EXPECT_EQ(received.changes.size(), 1u);
    FakeLogind::locked = false;  // no PropertiesChanged: only the poll can see it
    EXPECT_EQ(received.waitFor(2), (std::vector<SessionChange>{{InactiveReason::lock, false},
                                                               {InactiveReason::lock, true}}));
    await(session.stop());
  }
}

// With empty Options there is no bus to watch, and start reports no reasons.
TEST(DesktopSession, NoBusesMeansNothingToWatch) {
  DesktopSession session({});
  EXPECT_TRUE(await(session.start([](SessionChange) {})).empty());
  await(session.stop());
}

TEST(Bus, UnreachableAddressIsAnError) {
  // The socket path does not exist, so connecting throws BusError.
  EXPECT_THROW(Bus::at("unix:path=/nonexistent/bus"), BusError);
}

}  // namespace
}  // namespace tovi::session
