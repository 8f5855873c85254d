#include "tovi/timezone/system_zone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

namespace tovi::timezone {

namespace {

constexpr int kMaxLinks = 40;
constexpr std::string_view kZoneinfoFolder = "/zoneinfo/";

// The zone names of the system's database (tzdata.zi): zones, and zones with their links.
struct Names {
  std::vector<std::string> zones;
  std::vector<std::string> all;
  bool has(std::string_view name) const {
    return std::binary_search(all.begin(), all.end(), name, std::less<>());
  }
};

std::string_view field(std::string_view line, size_t index) {
  size_t pos = 0;
  for (size_t i = 0;; ++i) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) return {};
    const size_t end = std::min(line.find_first_of(" \t", pos), line.size());
    if (i == index) return line.substr(pos, end - pos);
    pos = end;
  }
}

Names readNames(const std::string& zoneinfo) {
  Names names;
  std::ifstream in(zoneinfo + "/tzdata.zi");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("Z ")) {
      names.zones.emplace_back(field(line, 1));
    } else if (line.starts_with("L ")) {
      names.all.emplace_back(field(line, 2));
    }
  }
  std::sort(names.zones.begin(), names.zones.end());
  names.all.insert(names.all.end(), names.zones.begin(), names.zones.end());
  std::sort(names.all.begin(), names.all.end());
  return names;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool isZoneFile(const std::string& bytes) { return bytes.starts_with("TZif"); }

// The rule a zone file gives for the times after its table (version 2 and later): the text
// between the last two line feeds.
std::optional<std::string> ruleOf(const std::string& bytes) {
  if (!isZoneFile(bytes) || bytes.size() < 6 || bytes[4] < '2' || bytes.back() != '\n')
    return std::nullopt;
  const size_t start = bytes.rfind('\n', bytes.size() - 2);
  if (start == std::string::npos) return std::nullopt;
  std::string rule = bytes.substr(start + 1, bytes.size() - start - 2);
  if (rule.empty()) return std::nullopt;
  return rule;
}

std::optional<std::string> linkDestination(const std::string& path) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return std::nullopt;
  return target.string();
}

class Resolver {
 public:
  explicit Resolver(const ZoneFiles& files) : files_(files), names_(readNames(files.zoneinfo)) {}

  bool known(std::string_view name) const { return names_.has(name); }

  // The zone a path names through its place under a zoneinfo folder ("posix/" and "right/"
  // copies stand for the zone itself).
  std::optional<std::string> nameInPath(const std::string& path) const {
    const size_t at = path.rfind(kZoneinfoFolder);
    if (at == std::string::npos) return std::nullopt;
    std::string rest = path.substr(at + kZoneinfoFolder.size());
    for (std::string_view copy : {"posix/", "right/"}) {
      if (rest.starts_with(copy) && known(rest.substr(copy.size())))
        return rest.substr(copy.size());
    }
    if (known(rest)) return rest;
    return std::nullopt;
  }

  // The zone a file describes: by the names along its chain of links, else by its bytes, else
  // by its rule.
  std::optional<std::string> zoneOfFile(const std::string& path) const {
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
      if (auto name = nameInPath(current)) return name;
      const auto dest = linkDestination(current);
      if (!dest) break;
      if (!dest->empty() && dest->front() == '/') {
        current = *dest;
      } else {
        const size_t slash = current.rfind('/');
        current =
            (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + *dest;
      }
    }
    const auto bytes = readFile(path);
    if (!bytes || !isZoneFile(*bytes)) return std::nullopt;
    std::vector<std::string> candidates;
    if (const auto named = readFile(files_.timezone)) {
      const std::string first = named->substr(0, named->find_first_of("\r\n"));
      if (known(first)) candidates.push_back(first);
    }
    candidates.insert(candidates.end(), names_.zones.begin(), names_.zones.end());
    for (const auto& name : candidates) {
      if (readFile(files_.zoneinfo + "/" + name) == bytes) return name;
    }
    if (const auto rule = ruleOf(*bytes)) return zoneOfRule(*rule);
    return std::nullopt;
  }

  // The zone whose current rule `rule` is.
  std::optional<std::string> zoneOfRule(const std::string& rule) const {
    auto hasRule = [&](const std::string& name) {
      const auto bytes = readFile(files_.zoneinfo + "/" + name);
      return bytes && ruleOf(*bytes) == rule;
    };
    if (const auto& system = systemZone(); system && hasRule(*system)) return system;
    // The standard time's name: letters, or anything between "<" and ">".
    std::string standard;
    if (!rule.empty() && rule.front() == '<') {
      standard = rule.substr(1, rule.find('>') - 1);
    } else {
      standard = rule.substr(
          0, std::min(rule.size(), rule.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                          "abcdefghijklmnopqrstuvwxyz")));
    }
    if (known(standard) && hasRule(standard)) return standard;
    for (const auto& name : names_.zones) {
      if (hasRule(name)) return name;
    }
    return std::nullopt;
  }

  // The zone of /etc/localtime, looked up once. A copied file is matched by its rule through
  // zoneOfRule, which asks for the system's zone first: during the lookup there is none.
  const std::optional<std::string>& systemZone() const {
    if (!system_) {
      system_.emplace();
      *system_ = zoneOfFile(files_.localtime);
    }
    return *system_;
  }

 private:
  const ZoneFiles& files_;
  Names names_;
  mutable std::optional<std::optional<std::string>> system_;
};

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What a file is now, through its links and of itself: a change of either changes the text.
std::string signature(const std::string& path) {
  std::string out;
  for (const bool follow : {false, true}) {
    struct stat st {};
    const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
      out += "-;";
      continue;
    }
    out += std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ";";
  }
  return out;
}

ZoneChoice lookUp(const std::string& value, const ZoneFiles& files) {
  const Resolver zones(files);
  if (value.empty() || value == "/etc/localtime") {
    if (const auto& system = zones.systemZone()) return {*system, ""};
    return {"UTC", "The system's time zone cannot be told from " + files.localtime +
                       "; times are shown in UTC."};
  }
  if (zones.known(value)) return {value, ""};
  const bool relative = value.front() != '/';
  if (!relative || value.find("..") == std::string::npos) {
    const std::string path = relative ? files.zoneinfo + "/" + value : value;
    if (isRegularFile(path)) {
      if (auto zone = zones.zoneOfFile(path)) return {*zone, ""};
    }
  }
  if (auto zone = zones.zoneOfRule(value)) return {*zone, ""};
  const std::string asked = "The time zone \"" + value + "\" (TZ) is not one Tovi can read";
  if (const auto& system = zones.systemZone())
    return {*system, asked + "; times are shown in " + *system + ", the system's zone."};
  return {"UTC", asked + "; times are shown in UTC."};
}

}  // namespace

ZoneChoice systemZone(const std::optional<std::string>& tz, const ZoneFiles& files) {
  std::string value = tz.value_or("");
  if (!value.empty() && value.front() == ':') value.erase(0, 1);
  // The application asks at every read: the answer is kept while the files it came from stay
  // as they were.
  std::string key = value + '\n' + files.localtime + '\n' + signature(files.localtime) + '\n' +
                    files.timezone + '\n' + signature(files.timezone) + '\n' + files.zoneinfo +
                    '\n' + signature(files.zoneinfo + "/tzdata.zi");
  if (!value.empty() && value.front() == '/') key += '\n' + signature(value);
  static std::mutex mutex;
  static std::map<std::string, ZoneChoice> answers;
  {
    const std::lock_guard lock(mutex);
    if (const auto it = answers.find(key); it != answers.end()) return it->second;
  }
  ZoneChoice choice = lookUp(value, files);
  const std::lock_guard lock(mutex);
  if (answers.size() >= 16) answers.clear();
  answers.emplace(std::move(key), choice);
  return choice;
}

}  // namespace tovi::timezone
