#include "tovi/core/zone.h"

#include <date/tz.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "tovi/core/checked.h"
#include "tovi/core/text.h"

// The zone data must come from the operating system's zoneinfo: a build of the date library
// that fetches the database over the network has no place in the engine.
#if !USE_OS_TZDB || HAS_REMOTE_API || AUTO_DOWNLOAD
#error "date/tz must be built with USE_OS_TZDB=1 and without the remote API"
#endif

namespace tovi::core::time {

namespace {

constexpr const char* kTzdataIndex = "/usr/share/zoneinfo/tzdata.zi";

// Zone names ("Z name ...") and link names ("L target name") of the system's database, sorted.
std::vector<std::string> read_zone_names() {
  std::vector<std::string> names;
  std::ifstream in(kTzdataIndex);
  std::string line;
  const auto field = [](std::string_view s, std::size_t index) -> std::string_view {
    std::size_t pos = 0;
    for (std::size_t i = 0;; ++i) {
      pos = s.find_first_not_of(" \t", pos);
      if (pos == std::string_view::npos) return {};
      const std::size_t end = std::min(s.find_first_of(" \t", pos), s.size());
      if (i == index) return s.substr(pos, end - pos);
      pos = end;
    }
  };
  while (std::getline(in, line)) {
    std::string_view name;
    if (line.starts_with("Z ")) {
      name = field(line, 1);
    } else if (line.starts_with("L ")) {
      name = field(line, 2);
    }
    if (!name.empty()) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string>& zone_names() {
  static const std::vector<std::string> names = read_zone_names();
  return names;
}

using Seconds = std::chrono::seconds;
using SysSeconds = date::sys_seconds;

// Seconds of the first and after the last instant whose date the calendar library can hold.
const int64_t kFirstSecond =
    SysSeconds{date::sys_days{date::year::min() / date::January / 1}}.time_since_epoch().count();
const int64_t kEndSecond =
    SysSeconds{date::sys_days{date::year::max() / date::December / 31} + date::days{1}}
        .time_since_epoch()
        .count();

// Offsets of one zone, with the interval of the last answer cached: frames come in time order,
// so nearly every call falls into the interval of the previous one.
class ZoneOffsets {
 public:
  explicit ZoneOffsets(const date::time_zone* zone) : zone_(zone) {}

  int64_t operator()(int64_t t_ms) {
    const int64_t s = t_ms / 1000 - (t_ms % 1000 < 0 ? 1 : 0);
    if (s < kFirstSecond || s >= kEndSecond) return 0;
    if (s < begin_ || s >= end_) refresh(s);
    return offset_ms_;
  }

 private:
  void refresh(int64_t s) {
    const date::sys_info info = zone_->get_info(SysSeconds{Seconds{s}});
    begin_ = std::max(info.begin.time_since_epoch().count(), kFirstSecond);
    end_ = std::min(info.end.time_since_epoch().count(), kEndSecond);
    offset_ms_ = checked::mul<int64_t>(info.offset.count(), 1000);
    if (begin_ > s || end_ <= s) {
      // An interval that does not hold the instant would never be reused; answer uncached.
      begin_ = end_ = 0;
    }
  }

  const date::time_zone* zone_;
  int64_t begin_ = 0;
  int64_t end_ = 0;  // empty interval: nothing cached yet
  int64_t offset_ms_ = 0;
};

}  // namespace

bool is_iana_zone_name(std::string_view name) {
  const std::vector<std::string>& names = zone_names();
  return std::binary_search(names.begin(), names.end(), name,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

std::optional<OffsetFn> zone_offsets(std::string_view name) {
  if (!is_iana_zone_name(name)) return std::nullopt;
  try {
    // The zone database and each zone's transitions load lazily on first use. Looking zones up
    // under one lock of our own makes every later read of them happen after that load, on
    // whichever thread it ran.
    static std::mutex lookup;
    std::lock_guard lock(lookup);
    const date::time_zone* zone = date::locate_zone(name);
    // Loads the zone's transitions now, so a broken file is an unknown zone rather than a
    // failure in the middle of an operation.
    (void)zone->get_info(SysSeconds{Seconds{0}});
    return OffsetFn(ZoneOffsets(zone));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string unknown_zone_message(std::string_view name) {
  return "unknown time zone " + text::quoted_debug(name);
}

}  // namespace tovi::core::time
