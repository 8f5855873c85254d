/*
 * Sends each engine log line to a sink held in an atomic; a null sink passed to set_sink restores
 * the stderr writer.
 */
#include "tovi/ffi/log.h"

#include <atomic>
#include <cstdio>

namespace tovi::ffi::log {

namespace {

void to_stderr(std::string_view text) {
  // The %.*s form prints exactly text.size() bytes, so the view needs no terminating null.
  std::fprintf(stderr, "tovi engine: %.*s\n", static_cast<int>(text.size()), text.data());
}

std::atomic<Sink> g_sink{&to_stderr};

}  // namespace

// Returns the sink that was replaced, so a caller can put it back later.
Sink set_sink(Sink sink) noexcept { return g_sink.exchange(sink ? sink : &to_stderr); }

void line(std::string_view text) noexcept { g_sink.load()(text); }

}  // namespace tovi::ffi::log
