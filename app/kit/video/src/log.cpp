/*
 * Sends log messages to a sink installed with setLogSink, or to stderr when none is set. One
 * non-recursive mutex guards both installing and calling the sink, so calls are serialized, and a
 * sink that calls log or setLogSink would relock it.
 */
#include "tovi/video/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tovi::video {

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

void log(std::string_view category, LogLevel level, std::string_view message) {
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(category, level, message);
    return;
  }
  // %.*s with an explicit length, because string_view data need not be null-terminated.
  std::fprintf(stderr, "tovi[%.*s] %s: %.*s\n", static_cast<int>(category.size()), category.data(),
               level == LogLevel::error ? "error" : "info", static_cast<int>(message.size()), message.data());
}

}  // namespace tovi::video
