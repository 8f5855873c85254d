#include "tovi/health/recording_health.h"

#include "tovi/log/log.h"

#include <vector>

namespace tovi::health {

namespace {
const log::Category kLog{"RecordingHealth"};
}  // namespace

const char* name(Problem problem) {
  switch (problem) {
    case Problem::captureFailed: return "captureFailed";
    case Problem::diskFull: return "diskFull";
    case Problem::blackFrames: return "blackFrames";
    case Problem::textRecognitionOff: return "textRecognitionOff";
    case Problem::accessibilityOff: return "accessibilityOff";
    case Problem::remindersUnshown: return "remindersUnshown";
  }
  return "unknown";
}

RecordingHealth& RecordingHealth::shared() {
  static RecordingHealth health;
  return health;
}

void RecordingHealth::report(Problem problem, const std::string& detail) {
  {
    std::lock_guard lock(mutex_);
    const auto found = present_.find(problem);
    if (found != present_.end() && found->second == detail) return;
    const bool began = found == present_.end();
    present_[problem] = detail;
    if (began) kLog.error(std::string(name(problem)) + ": " + detail);
  }
  notify();
}

void RecordingHealth::resolve(Problem problem) {
  {
    std::lock_guard lock(mutex_);
    if (present_.erase(problem) == 0) return;
    kLog.notice(std::string(name(problem)) + " ended");
  }
  notify();
}

std::map<Problem, std::string> RecordingHealth::current() const {
  std::lock_guard lock(mutex_);
  return present_;
}

std::uint64_t RecordingHealth::subscribe(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  listeners_[++nextId_] = std::move(changed);
  return nextId_;
}

void RecordingHealth::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void RecordingHealth::notify() {
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, call] : listeners_) calls.push_back(call);
  }
  for (const auto& call : calls) call();
}

}  // namespace tovi::health
