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

#include "tovi/frontmost/focus_context.h"

namespace tovi::context {

// The values of what is in front, as the capture side defines them.
using FocusContext = tovi::frontmost::FocusContext;
using FocusChanged = tovi::frontmost::FocusChanged;
using FocusIdle = tovi::frontmost::FocusIdle;
using FocusResumed = tovi::frontmost::FocusResumed;
using FocusEvent = tovi::frontmost::FocusEvent;

// Applications whose page address is read: browsers by their desktop-entry ids.
bool isBrowser(const QString& appId);

// The application in front as the window system tells it, with its window's title.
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
  // A window of process `pid` became active: the secure-input flag follows the element that has
  // the focus there, whatever the application tells the accessibility bus.
  virtual void activated(std::int32_t pid) {}
  virtual std::optional<QUrl> pageAddress(std::int32_t pid) = 0;
  // Time since the last input of any kind; nothing when it cannot be told.
  virtual std::optional<std::chrono::milliseconds> idleTime() = 0;
};

}  // namespace tovi::context
