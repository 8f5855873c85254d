#include "tovi/context/permissions.h"

#include "private_bus.h"
#include "runtime_test_util.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

namespace tovi::context {
namespace {

using runtime::test::runOn;

// The accessibility bus launcher's status object: a writable IsEnabled that announces changes.
struct FakeA11yStatus {
  static inline std::atomic<bool> enabled{false};
  static int get(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
    return sd_bus_message_append(reply, "b", static_cast<int>(enabled.load()));
  }
  static int set(sd_bus* bus, const char* path, const char* interface, const char* property,
                 sd_bus_message* value, void*, sd_bus_error*) {
    int b = 0;
    const int r = sd_bus_message_read(value, "b", &b);
    if (r < 0) return r;
    enabled = b != 0;
    sd_bus_emit_properties_changed(bus, path, interface, property, nullptr);
    return 1;
  }
};

const sd_bus_vtable kStatus[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_WRITABLE_PROPERTY("IsEnabled", "b", &FakeA11yStatus::get, &FakeA11yStatus::set, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.address().empty());
    FakeA11yStatus::enabled = false;
    a11y.run([this](sd_bus* b) {
      ASSERT_GE(sd_bus_add_object_vtable(b, &a11y.vtableSlot_, "/org/a11y/bus", "org.a11y.Status",
                                         kStatus, nullptr),
                0);
      ASSERT_GE(sd_bus_request_name(b, "org.a11y.Bus", 0), 0);
    });
  }

  Permissions::Options options() {
    Permissions::Options o;
    o.screenCapture = [] { return true; };
    o.sessionBus = session::Bus::at(bus.address());
    return o;
  }

  // The next state on the stream, or nothing when none comes within a few seconds.
  std::optional<PermissionState> next(runtime::Stream<PermissionState>& stream) {
    std::stop_source stop;
    auto future = asio::co_spawn(pool, stream.next(stop.get_token()), asio::use_future);
    if (future.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      stop.request_stop();
      future.wait();
      return std::nullopt;
    }
    return future.get();
  }

  asio::thread_pool& pool = runtime::processPool();
  session::test::PrivateBus bus;
  session::test::Peer a11y{bus.address()};
};

TEST_F(PermissionsTest, UpdatesStartWithTheStateAndCarryOnlyChanges) {
  Permissions permissions(options());
  auto* stream = runOn(pool.get_executor(), permissions.updates());
  EXPECT_EQ(runOn(pool.get_executor(), permissions.updates()), stream);  // one stream
  EXPECT_EQ(next(*stream), (PermissionState{true, false}));
  runOn(pool.get_executor(), permissions.refresh());  // nothing changed: nothing sent
  EXPECT_EQ(next(*stream), std::nullopt);

  EXPECT_TRUE(runOn(pool.get_executor(), permissions.requestAccessibility()));
  EXPECT_EQ(next(*stream), (PermissionState{true, true}));
  runOn(pool.get_executor(), permissions.refresh());
  EXPECT_EQ(next(*stream), std::nullopt);  // exactly one new state
  EXPECT_EQ(runOn(pool.get_executor(), permissions.state()), (PermissionState{true, true}));
}

TEST(Permissions, WithoutBusOrDisplayNothingIsGranted) {
  asio::thread_pool& pool = runtime::processPool();
  Permissions permissions({[] { return false; }, nullptr});
  EXPECT_EQ(runOn(pool.get_executor(), permissions.state()), (PermissionState{false, false}));
  EXPECT_FALSE(runOn(pool.get_executor(), permissions.requestAccessibility()));
  EXPECT_FALSE(runOn(pool.get_executor(), permissions.requestScreenRecording()));
}

// In a Wayland session an X grab works but shows Wayland applications' windows black: the screen
// counts as not recordable there.
TEST(Permissions, WaylandSessionsAreToldApart) {
  struct Case {
    std::optional<QString> sessionType;
    std::optional<QString> waylandDisplay;
    bool wayland;
  };
  const Case cases[] = {
      {QStringLiteral("wayland"), std::nullopt, true},
      {QStringLiteral("Wayland"), QStringLiteral("wayland-0"), true},
      {std::nullopt, QStringLiteral("wayland-0"), true},
      {QStringLiteral("tty"), QStringLiteral("wayland-0"), true},
      {QStringLiteral("x11"), QStringLiteral("wayland-1"), false},  // a nested compositor
      {QStringLiteral("x11"), std::nullopt, false},
      {std::nullopt, QString(), false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sessionType.value_or("unset").toStdString() + " / " +
                 c.waylandDisplay.value_or("unset").toStdString());
    const auto environment = [&](const char* name) -> std::optional<QString> {
      if (std::string(name) == "XDG_SESSION_TYPE") return c.sessionType;
      if (std::string(name) == "WAYLAND_DISPLAY") return c.waylandDisplay;
      return std::nullopt;
    };
    EXPECT_EQ(Permissions::isWaylandSession(environment), c.wayland);
  }
}

TEST(Permissions, KindsAndStates) {
  EXPECT_EQ(permissionKindFromRaw(QStringLiteral("screenRecording")),
            PermissionKind::screenRecording);
  EXPECT_EQ(permissionKindFromRaw(QStringLiteral("accessibility")), PermissionKind::accessibility);
  EXPECT_EQ(permissionKindFromRaw(QStringLiteral("Accessibility")), std::nullopt);
  EXPECT_EQ(displayName(PermissionKind::screenRecording), QStringLiteral("Screen Recording"));
  EXPECT_EQ(allPermissionKinds().size(), 2u);
  EXPECT_FALSE((PermissionState{true, false}).isGranted(PermissionKind::accessibility));
  EXPECT_TRUE((PermissionState{true, false}).isGranted(PermissionKind::screenRecording));
}

}  // namespace
}  // namespace tovi::context
