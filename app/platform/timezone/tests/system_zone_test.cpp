#include "tovi/timezone/system_zone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tovi_test_util.h"

namespace tovi::timezone {
namespace {

namespace fs = std::filesystem;

const std::string kZoneinfo = "/usr/share/zoneinfo";

std::string zoneFile(const std::string& name) { return kZoneinfo + "/" + name; }

// The rule after a zone file's table: its last line.
std::string lastLine(const std::string& path) {
  std::string bytes = tovi::test::readFile(path);
  bytes.pop_back();
  return bytes.substr(bytes.rfind('\n') + 1);
}

// One system: what /etc/localtime is (a link, a copy or nothing) and what /etc/timezone says.
struct System {
  tovi::test::TempDir tmp;
  ZoneFiles files{(tmp.path() / "localtime").string(), (tmp.path() / "timezone").string(),
                  kZoneinfo};

  System& linkedTo(const std::string& zone) {
    fs::create_symlink(zoneFile(zone), files.localtime);
    return *this;
  }
  System& copyOf(const std::string& zone) {
    fs::copy_file(zoneFile(zone), files.localtime);
    return *this;
  }
  System& named(const std::string& zone) {
    std::ofstream(files.timezone) << zone << "\n";
    return *this;
  }
};

TEST(SystemZone, TheSameZoneHoweverTheSystemNamesIt) {
  struct Case {
    const char* what;
    std::optional<std::string> tz;
    std::function<void(System&)> system;
    std::string zone;
  };
  const std::vector<Case> cases = {
      {"linked /etc/localtime", std::nullopt, [](System& s) { s.linkedTo("America/New_York"); },
       "America/New_York"},
      {"link through posix/", std::nullopt, [](System& s) { s.linkedTo("posix/Asia/Tokyo"); },
       "Asia/Tokyo"},
      {"copied /etc/localtime", std::nullopt, [](System& s) { s.copyOf("Europe/Paris"); },
       "Europe/Paris"},
      {"copied, /etc/timezone names a link", std::nullopt,
       [](System& s) { s.copyOf("Asia/Kolkata").named("Asia/Calcutta"); }, "Asia/Calcutta"},
      {"copied, stale /etc/timezone", std::nullopt,
       [](System& s) { s.copyOf("Europe/Paris").named("Asia/Tokyo"); }, "Europe/Paris"},
      {"TZ empty", "", [](System& s) { s.copyOf("Europe/Paris"); }, "Europe/Paris"},
      {"TZ :/etc/localtime", ":/etc/localtime", [](System& s) { s.copyOf("Europe/Paris"); },
       "Europe/Paris"},
      {"TZ a name", ":Asia/Tokyo", [](System& s) { s.linkedTo("Europe/Paris"); }, "Asia/Tokyo"},
      {"TZ a path", "/usr/share/zoneinfo/Europe/Paris", [](System&) {}, "Europe/Paris"},
      {"TZ a file under zoneinfo", "posix/Europe/Paris", [](System&) {}, "Europe/Paris"},
      {"TZ the system zone's rule", "CET-1CEST,M3.5.0,M10.5.0/3",
       [](System& s) { s.linkedTo("Europe/Berlin"); }, "Europe/Berlin"},
      {"TZ a rule named like a zone", "CET-1CEST,M3.5.0,M10.5.0/3",
       [](System& s) { s.linkedTo("America/New_York"); }, "CET"},
      {"TZ a rule of one zone", "<+0330>-3:30", [](System&) {}, "Asia/Tehran"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    System system;
    c.system(system);
    EXPECT_EQ(systemZone(c.tz, system.files), (ZoneChoice{c.zone, ""}));
  }
}

TEST(SystemZone, ACopyMatchingNoZoneFileIsReadByItsRule) {
  System system;
  std::string bytes = tovi::test::readFile(zoneFile("America/New_York"));
  bytes[100] = static_cast<char>(bytes[100] ^ 1);
  std::ofstream(system.files.localtime, std::ios::binary) << bytes;
  const ZoneChoice choice = systemZone(std::nullopt, system.files);
  EXPECT_EQ(choice.problem, "");
  EXPECT_EQ(lastLine(zoneFile(choice.name)), "EST5EDT,M3.2.0,M11.1.0") << choice.name;
}

// What cannot be read is said, never answered silently with UTC.
TEST(SystemZone, WhatCannotBeReadIsSaid) {
  struct Case {
    std::optional<std::string> tz;
    bool localtime;
    ZoneChoice choice;
  };
  const std::vector<Case> cases = {
      {"Mars/Olympus",
       true,
       {"Asia/Tokyo",
        "The time zone \"Mars/Olympus\" (TZ) is not one Tovi can read; times are shown in "
        "Asia/Tokyo, the system's zone."}},
      {"Mars/Olympus",
       false,
       {"UTC",
        "The time zone \"Mars/Olympus\" (TZ) is not one Tovi can read; times are shown "
        "in UTC."}},
      {"../../../etc/passwd",
       true,
       {"Asia/Tokyo",
        "The time zone \"../../../etc/passwd\" (TZ) is not one Tovi can read; times are shown "
        "in Asia/Tokyo, the system's zone."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz.value_or("unset"));
    System system;
    if (c.localtime) system.linkedTo("Asia/Tokyo");
    EXPECT_EQ(systemZone(c.tz, system.files), c.choice);
  }
  System none;
  EXPECT_EQ(systemZone(std::nullopt, none.files),
            (ZoneChoice{"UTC", "The system's time zone cannot be told from " +
                                   none.files.localtime + "; times are shown in UTC."}));
  std::ofstream(none.files.localtime) << "not a zone file";
  EXPECT_EQ(systemZone(std::nullopt, none.files).name, "UTC");
}

}  // namespace
}  // namespace tovi::timezone
