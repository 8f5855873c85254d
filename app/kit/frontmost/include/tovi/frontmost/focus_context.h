#pragma once
// What was in front at one moment, and the events the focus tracker streams.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace tovi::x11 {
class Display;
}

namespace tovi::frontmost {

struct FocusContext {
  QString bundleID;  // the application id, or its "exec:" / "pid:" fallback
  QString appName;
  std::int32_t processID = 0;
  std::optional<QString> windowTitle;  // as the application reports it, not cleaned
  std::optional<QUrl> url;             // a browser's page address
  QDateTime at;

  // Same application, window title and address; process, name and time do not count.
  bool hasSameIdentity(const FocusContext& other) const {
    return bundleID == other.bundleID && windowTitle == other.windowTitle && url == other.url;
  }
  friend bool operator==(const FocusContext&, const FocusContext&) = default;
};

struct FocusChanged {
  FocusContext context;
  friend bool operator==(const FocusChanged&, const FocusChanged&) = default;
};
struct FocusIdle {
  QDateTime since;  // the last input
  friend bool operator==(const FocusIdle&, const FocusIdle&) = default;
};
struct FocusResumed {
  QDateTime at;
  friend bool operator==(const FocusResumed&, const FocusResumed&) = default;
};
using FocusEvent = std::variant<FocusChanged, FocusIdle, FocusResumed>;

// The application in front.
struct FrontmostApp {
  std::int32_t processID = 0;
  QString bundleID;  // application id, else "exec:" + executable, else "pid:" + process id
  QString appName;   // display name, else the bundleID
  friend bool operator==(const FrontmostApp&, const FrontmostApp&) = default;

  // The owner of the active window; nothing when no window is active.
  static std::optional<FrontmostApp> current(x11::Display& display);
  // From what is known of an application; the fallbacks as above.
  static FrontmostApp make(std::int32_t processID, const std::string& applicationID,
                           const std::string& executableName, const std::string& displayName);
};

// Applications whose page address is read: each browser by its macOS bundle identifier and by
// its Linux desktop-entry ids.
const std::set<QString>& browserBundleIDs();

// The display holding the largest part of the active window; nothing when there is none.
struct ActiveDisplay {
  static std::optional<std::uint32_t> currentID(x11::Display& display);
};

}  // namespace tovi::frontmost
