#include "tovi/capture/log.h"

#include <cstdio>
#include <mutex>

namespace tovi::capture {
namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
LogSink& sink() {
  static LogSink s;
  return s;
}
}  // namespace

void setLogSink(LogSink s) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(s);
}

void log(LogLevel level, std::string_view category, std::string_view text) {
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(level, category, text);
    return;
  }
  std::fprintf(stderr, "[%.*s] %s%.*s\n", int(category.size()), category.data(), level == LogLevel::error ? "error: " : "",
               int(text.size()), text.data());
}

}  // namespace tovi::capture
