#pragma once
// The system's time zone as a name of the zone database, the way both the application and the
// `tovi` command find it, so that the two always show the same local times. Plain C++ (no Qt).
//
// TZ comes first (one leading ":" dropped; empty counts as unset):
//   - a name of the zone database is that zone;
//   - a path ("/etc/localtime", "/usr/share/zoneinfo/Europe/Paris") or a name of a file under the
//     zoneinfo folder ("posix/Europe/Paris") is the zone that file describes;
//   - a POSIX rule ("CET-1CEST,M3.5.0,M10.5.0/3") is the zone whose current rule it is: the
//     system's own zone when its rule is the same, else the zone named like the rule's standard
//     time ("CET"), else the first zone by name with that rule.
// Without TZ, /etc/localtime: the first zone name its chain of links reaches, or for a copied file
// the zone whose file holds the same bytes (the name /etc/timezone gives first), or the zone of
// the copy's rule. Whatever cannot be told gives the system's zone, or UTC, with a reason.
#include <optional>
#include <string>

namespace tovi::timezone {

// Where the system describes its zone; tests point these at files of their own.
struct ZoneFiles {
  std::string localtime = "/etc/localtime";
  std::string timezone = "/etc/timezone";
  std::string zoneinfo = "/usr/share/zoneinfo";
};

struct ZoneChoice {
  std::string name;  // always a name of the zone database, "UTC" at worst
  // Empty when the zone is the one asked for; otherwise one sentence for the user saying what
  // could not be used and which zone the times are shown in.
  std::string problem;
  bool operator==(const ZoneChoice&) const = default;
};

// `tz` is the TZ variable (none when it is not set).
ZoneChoice systemZone(const std::optional<std::string>& tz, const ZoneFiles& files = {});

}  // namespace tovi::timezone
