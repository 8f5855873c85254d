#pragma once
// What the user is looking at: the application in front, its window title and page address.
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace tovi::context {

struct FocusContext {
  QString bundleID;  // the application's desktop-entry id, else "exec:" or "pid:" and more
  QString appName;
  std::int32_t processID = 0;
  std::optional<QString> windowTitle;  // as the application reports it
  std::optional<QUrl> url;             // a browser's page address
  QDateTime at;                        // when it was read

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

// Applications whose page address is read: browsers by their desktop-entry ids.
bool isBrowser(const QString& appId);

// The application in front as the window system tells it.
struct FrontmostApp {
  std::int32_t processID = 0;
  QString bundleID;
  QString appName;
  std::optional<QString> windowTitle;
  friend bool operator==(const FrontmostApp&, const FrontmostApp&) = default;
};

// Where the focus tracker learns what is in front. Handlers may be called on any thread between
// start() and the return of stop(); they only hand the news on.
class FocusSource {
 public:
  virtual ~FocusSource() = default;
  // `onActivation`: another window became active. `onChange`: the active window's title
  // changed, or the watched process reported a focus, window or name change.
  virtual void start(std::function<void()> onActivation, std::function<void()> onChange) = 0;
  virtual void stop() = 0;
  virtual std::optional<FrontmostApp> frontmost() = 0;
  // The process whose accessibility changes count (0: none).
  virtual void watch(std::int32_t pid) = 0;
  virtual std::optional<QUrl> pageAddress(std::int32_t pid) = 0;
  // Time since the last input of any kind; nothing when it cannot be told.
  virtual std::optional<std::chrono::milliseconds> idleTime() = 0;
};

}  // namespace tovi::context
