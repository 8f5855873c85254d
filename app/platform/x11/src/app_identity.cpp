#include "tovi/x11/app_identity.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tovi::x11 {
namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

std::vector<fs::path> AppIdentityResolver::defaultApplicationDirs() {
  std::vector<fs::path> dirs;
  const std::string home = envOr("HOME", "");
  const std::string dataHome = envOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
  if (!dataHome.empty()) dirs.push_back(fs::path(dataHome) / "applications");
  std::stringstream rest(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
  for (std::string dir; std::getline(rest, dir, ':');)
    if (!dir.empty()) dirs.push_back(fs::path(dir) / "applications");
  return dirs;
}

AppIdentityResolver::AppIdentityResolver(std::vector<fs::path> applicationDirs, std::int32_t ownPid)
    : dirs_(std::move(applicationDirs)), ownPid_(ownPid) {}

std::int32_t AppIdentityResolver::currentPid() { return std::int32_t(::getpid()); }

std::string AppIdentityResolver::executableName(std::int32_t pid) {
  if (pid <= 0) return {};
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  std::error_code ec;
  const fs::path exe = fs::read_symlink(proc / "exe", ec);
  if (!ec && !exe.empty()) {
    std::string name = exe.filename().string();
    // A replaced executable reads as "name (deleted)".
    if (const auto p = name.rfind(" (deleted)"); p != std::string::npos && p + 10 == name.size())
      name.resize(p);
    if (!name.empty()) return name;
  }
  std::ifstream comm(proc / "comm");
  std::string name;
  if (comm && std::getline(comm, name)) return trim(name);
  return {};
}

std::optional<DesktopEntry> AppIdentityResolver::parseDesktopFile(const fs::path& file,
                                                                  std::string id) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  DesktopEntry entry;
  entry.id = std::move(id);
  bool inMain = false, seenMain = false, hidden = false;
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inMain = line == "[Desktop Entry]";
      seenMain = seenMain || inMain;
      continue;
    }
    if (!inMain) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (key == "Name")
      entry.name = value;
    else if (key == "StartupWMClass")
      entry.startupWMClass = value;
    else if (key == "Hidden")
      hidden = value == "true";
  }
  if (!seenMain || hidden) return std::nullopt;
  return entry;
}

void AppIdentityResolver::loadLocked() const {
  if (loaded_) return;
  loaded_ = true;
  entries_.clear();
  byId_.clear();
  for (const auto& dir : dirs_) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(
             dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().extension() == ".desktop") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::string id = fs::relative(file, dir, ec).replace_extension().string();
      if (ec || id.empty()) continue;
      std::replace(id.begin(), id.end(), '/', '-');
      if (byId_.count(id)) continue;  // an earlier folder's entry hides this one
      auto entry = parseDesktopFile(file, id);
      if (!entry) {
        byId_.emplace(id, std::size_t(-1));  // hidden: hides later ones too
        continue;
      }
      byId_.emplace(id, entries_.size());
      entries_.push_back(std::move(*entry));
    }
  }
}

void AppIdentityResolver::reload() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
}

std::optional<DesktopEntry> AppIdentityResolver::entry(const std::string& id) const {
  std::lock_guard lock(mutex_);
  loadLocked();
  const auto it = byId_.find(id);
  if (it == byId_.end() || it->second == std::size_t(-1)) return std::nullopt;
  return entries_[it->second];
}

AppIdentity AppIdentityResolver::resolve(const WindowOwnerHints& hints) const {
  if (hints.pid > 0 && hints.pid == ownPid_) return {kOwnAppId, "Tovi"};
  const std::string& windowClass = !hints.wmClass.empty() ? hints.wmClass : hints.wmInstance;
  {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto named = [&](const DesktopEntry& e) {
      return AppIdentity{e.id,
                         !e.name.empty() ? e.name : (!windowClass.empty() ? windowClass : e.id)};
    };
    if (!hints.gtkApplicationId.empty()) {
      const auto it = byId_.find(hints.gtkApplicationId);
      if (it != byId_.end() && it->second != std::size_t(-1)) return named(entries_[it->second]);
      return {hints.gtkApplicationId, !windowClass.empty() ? windowClass : hints.gtkApplicationId};
    }
    // WM_CLASS against StartupWMClass: exact first, then ignoring case; class before instance.
    for (const std::string* key : {&hints.wmClass, &hints.wmInstance}) {
      if (key->empty()) continue;
      for (const auto& e : entries_)
        if (e.startupWMClass == *key) return named(e);
      const std::string k = lower(*key);
      for (const auto& e : entries_)
        if (!e.startupWMClass.empty() && lower(e.startupWMClass) == k) return named(e);
    }
    // Then against entry ids, ignoring case.
    for (const std::string* key : {&hints.wmClass, &hints.wmInstance}) {
      if (key->empty()) continue;
      const std::string k = lower(*key);
      for (const auto& e : entries_)
        if (lower(e.id) == k) return named(e);
    }
  }
  if (hints.pid > 0) {
    const std::string exe = executableName(hints.pid);
    if (!exe.empty()) {
      std::string id = "exec:" + exe;
      return {id, !windowClass.empty() ? windowClass : id};
    }
    std::string id = "pid:" + std::to_string(hints.pid);
    return {id, !windowClass.empty() ? windowClass : id};
  }
  // No process known: the window class is the best name there is.
  if (!windowClass.empty()) return {windowClass, windowClass};
  return {"pid:0", "pid:0"};
}

}  // namespace tovi::x11
