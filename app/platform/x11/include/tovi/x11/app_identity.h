#pragma once
// Which application a window belongs to: the desktop-entry id and display name Tovi records.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovi::x11 {

// Tovi's own application id.
inline constexpr const char* kOwnAppId = "app.tovi.Tovi";

struct AppIdentity {
  std::string id;    // desktop-entry id, else "exec:" + executable name, else "pid:" + pid
  std::string name;  // the entry's Name, else the window class, else the id
  friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};

// What a window tells about its owner.
struct WindowOwnerHints {
  std::int32_t pid = 0;          // 0: unknown
  std::string gtkApplicationId;  // _GTK_APPLICATION_ID
  std::string wmInstance;        // WM_CLASS, first string
  std::string wmClass;           // WM_CLASS, second string
};

// One desktop entry (a .desktop file's [Desktop Entry] group).
struct DesktopEntry {
  std::string id;  // file path below its applications folder, '/' turned '-', without ".desktop"
  std::string name;
  std::string startupWMClass;
};

// Resolves owners to identities against the desktop entries of the XDG data folders. Entries are
// read on first use and again after reload(); an id found in an earlier folder hides later ones.
// Thread-safe.
class AppIdentityResolver {
 public:
  // `$XDG_DATA_HOME/applications` then each `$XDG_DATA_DIRS/applications`.
  static std::vector<std::filesystem::path> defaultApplicationDirs();

  explicit AppIdentityResolver(
      std::vector<std::filesystem::path> applicationDirs = defaultApplicationDirs(),
      std::int32_t ownPid = currentPid());

  // _GTK_APPLICATION_ID; then WM_CLASS against StartupWMClass (class, then instance) and against
  // entry ids (case-insensitive); then "exec:" + the executable's base name from /proc; then
  // "pid:" + pid. Windows of this process are Tovi itself.
  AppIdentity resolve(const WindowOwnerHints& hints) const;

  std::optional<DesktopEntry> entry(const std::string& id) const;
  void reload();

  static std::int32_t currentPid();
  // Base name of /proc/<pid>/exe, else of /proc/<pid>/comm; empty when neither can be read.
  static std::string executableName(std::int32_t pid);
  // Reads one .desktop file; nothing when it has no [Desktop Entry] group or is hidden.
  static std::optional<DesktopEntry> parseDesktopFile(const std::filesystem::path& file,
                                                      std::string id);

 private:
  void loadLocked() const;

  std::vector<std::filesystem::path> dirs_;
  std::int32_t ownPid_;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable std::vector<DesktopEntry> entries_;  // in precedence order
  mutable std::map<std::string, std::size_t> byId_;
};

}  // namespace tovi::x11
