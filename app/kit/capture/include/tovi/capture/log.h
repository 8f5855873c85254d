#pragma once
// The capture's log lines: to stderr unless a sink is installed (tests install one).
#include <functional>
#include <string>
#include <string_view>

namespace tovi::capture {

enum class LogLevel { info, error };
using LogSink = std::function<void(LogLevel, std::string_view category, std::string_view text)>;

void setLogSink(LogSink sink);  // empty: back to stderr
void log(LogLevel level, std::string_view category, std::string_view text);

}  // namespace tovi::capture
