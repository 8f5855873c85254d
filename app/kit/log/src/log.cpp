#include "tovi/log/log.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef TOVI_HAVE_JOURNAL
#include <systemd/sd-journal.h>
#endif

namespace tovi::log {

struct Capture::State {
  std::string category;
  mutable std::mutex mutex;
  std::vector<Entry> entries;
};

namespace {

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::vector<Capture::State*>& captures() {
  static std::vector<Capture::State*> list;
  return list;
}

bool debugEnabled() {
  static const bool enabled = std::getenv("TOVI_DEBUG") != nullptr;
  return enabled;
}

#ifdef TOVI_HAVE_JOURNAL
// The journal is used when its socket exists and standard error is not already a journal stream.
bool journalWanted() {
  static const bool wanted = [] {
    struct stat st {};
    if (stat("/run/systemd/journal/socket", &st) != 0) return false;
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream) return true;
    struct stat err {};
    if (fstat(STDERR_FILENO, &err) != 0) return true;
    unsigned long long dev = 0, ino = 0;
    if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return true;
    return !(dev == static_cast<unsigned long long>(err.st_dev) &&
             ino == static_cast<unsigned long long>(err.st_ino));
  }();
  return wanted;
}

int priority(Level level) {
  switch (level) {
    case Level::debug: return 7;
    case Level::info: return 6;
    case Level::notice: return 5;
    case Level::error: return 3;
    case Level::fault: return 2;
  }
  return 5;
}
#endif

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::notice: return "notice";
    case Level::error: return "error";
    case Level::fault: return "fault";
  }
  return "notice";
}

void write(std::string_view category, Level level, std::string_view message) {
  {
    std::lock_guard lock(registryMutex());
    for (auto* state : captures()) {
      if (!state->category.empty() && state->category != category) continue;
      std::lock_guard entriesLock(state->mutex);
      state->entries.push_back({std::string(category), level, std::string(message)});
    }
  }
  if (level == Level::debug && !debugEnabled()) return;
  std::string line = "Tovi[";
  line.append(category)
      .append("] ")
      .append(levelName(level))
      .append(": ")
      .append(message)
      .push_back('\n');
  // One write per line keeps lines of different threads apart.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
#ifdef TOVI_HAVE_JOURNAL
  if (journalWanted()) {
    const std::string text(message);
    const std::string cat(category);
    sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priority(level), "TOVI_CATEGORY=%s",
                    cat.c_str(), "SYSLOG_IDENTIFIER=tovi", nullptr);
  }
#endif
}

Capture::Capture(std::string category) : state_(new State) {
  state_->category = std::move(category);
  std::lock_guard lock(registryMutex());
  captures().push_back(state_);
}

Capture::~Capture() {
  {
    std::lock_guard lock(registryMutex());
    auto& list = captures();
    list.erase(std::remove(list.begin(), list.end(), state_), list.end());
  }
  delete state_;
}

std::vector<Entry> Capture::entries() const {
  std::lock_guard lock(state_->mutex);
  return state_->entries;
}

int Capture::count(std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(
      std::count_if(state_->entries.begin(), state_->entries.end(),
                    [&](const Entry& e) { return e.message.find(text) != std::string::npos; }));
}

void flush() { std::fflush(stderr); }

}  // namespace tovi::log
