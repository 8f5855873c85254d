#pragma once
// The ways recording can stop or degrade without a recorder state of its own. The service that
// meets one reports it (with a log line, once while it lasts) and resolves it when it ends; the
// shell shows what is present in the tray panel, in the tray icon and once in a notification.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tovi::health {

enum class Problem {
  captureFailed,       // the screen could not be captured
  diskFull,            // too little room left where the memory is kept
  blackFrames,         // frames come back black while windows are open
  textRecognitionOff,  // text recognition was switched off after it kept failing
  accessibilityOff,    // the accessibility bus is off: password fields are not protected
  remindersUnshown,    // no notification service shows reminders
};

// Process-wide and safe from any thread.
class RecordingHealth {
 public:
  static RecordingHealth& shared();

  // The problem begins (or goes on) with `detail`; its first report logs it.
  void report(Problem problem, const std::string& detail);
  // The problem ended; the end of one that was present is logged.
  void resolve(Problem problem);
  // The problems present, with their details.
  std::map<Problem, std::string> current() const;

  // Calls `changed` (on the reporting thread) after each change of what is present. Returns an
  // id for unsubscribe().
  std::uint64_t subscribe(std::function<void()> changed);
  void unsubscribe(std::uint64_t id);

 private:
  void notify();
  mutable std::mutex mutex_;
  std::map<Problem, std::string> present_;
  std::map<std::uint64_t, std::function<void()>> listeners_;
  std::uint64_t nextId_ = 0;
};

// A stable name for logs and notification identifiers: "captureFailed", ...
const char* name(Problem problem);

}  // namespace tovi::health
