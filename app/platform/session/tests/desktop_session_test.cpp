#include "tovi/session/desktop_session.h"

#include "private_bus.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tovi::session {
namespace {

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

// logind as far as the session watcher asks it: the manager's GetSessionByPID and
// PrepareForSleep, the session's Active and LockedHint, Lock and Unlock.
struct FakeLogind {
  static inline std::atomic<bool> locked{false};
  static inline std::atomic<bool> active{true};

  static int getSession(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "o", kSessionPath);
  }
  static int getBool(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                     void*, sd_bus_error*) {
    const bool value = std::string(property) == "LockedHint" ? locked.load() : active.load();
    return sd_bus_message_append(reply, "b", static_cast<int>(value));
  }
};

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetSessionByPID", "u", "o", &FakeLogind::getSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kSession[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Active", "b", &FakeLogind::getBool, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("LockedHint", "b", &FakeLogind::getBool, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_SIGNAL("Lock", "", 0),
    SD_BUS_SIGNAL("Unlock", "", 0),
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
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return changes.size() >= n; });
    return changes;
  }
};

template <class T>
T await(asio::awaitable<T> op) {
  auto future = asio::co_spawn(runtime::processPool(), std::move(op), asio::use_future);
  return future.get();
}

class DesktopSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    ASSERT_TRUE(logind.ok());
    logind.run([this](sd_bus* b) {
      ASSERT_GE(sd_bus_add_object_vtable(b, &logind.vtableSlot_, "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", kManager, nullptr),
                0);
      ASSERT_GE(sd_bus_add_object_vtable(b, &logind.sessionSlot_, kSessionPath,
                                         "org.freedesktop.login1.Session", kSession, nullptr),
                0);
      ASSERT_GE(sd_bus_request_name(b, "org.freedesktop.login1", 0), 0);
    });
  }

  DesktopSession::Options options() {
    DesktopSession::Options o;
    o.systemBus = Bus::at(bus.address());
    o.sessionBus = Bus::at(bus.address());
    return o;
  }

  void emit(const char* path, const char* interface, const char* member, std::optional<bool> arg) {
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
};

TEST_F(DesktopSessionTest, SleepLockSwitchAndScreenSaverBeginAndEnd) {
  FakeLogind::locked = false;
  FakeLogind::active = true;
  DesktopSession session(options());
  Received received;
  EXPECT_TRUE(await(session.start([&](SessionChange c) { received.add(c); })).empty());

  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", true);
  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", false);
  emit(kSessionPath, "org.freedesktop.login1.Session", "Lock", std::nullopt);
  emit(kSessionPath, "org.freedesktop.login1.Session", "Unlock", std::nullopt);
  FakeLogind::locked = true;
  changeProperty("LockedHint");
  FakeLogind::active = false;
  changeProperty("Active");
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
  o.displayPower = [] { return std::optional<bool>(true); };
  DesktopSession session(o);
  auto present = await(session.start([](SessionChange) {}));
  std::sort(present.begin(), present.end());
  EXPECT_EQ(present,
            (std::vector<InactiveReason>{InactiveReason::displaySleep, InactiveReason::lock,
                                         InactiveReason::switchedOut}));
  await(session.stop());
}

TEST(DesktopSession, NoBusesMeansNothingToWatch) {
  DesktopSession session({});
  EXPECT_TRUE(await(session.start([](SessionChange) {})).empty());
  await(session.stop());
}

TEST(Bus, UnreachableAddressIsAnError) {
  EXPECT_THROW(Bus::at("unix:path=/nonexistent/bus"), BusError);
}

}  // namespace
}  // namespace tovi::session
