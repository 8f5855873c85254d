#pragma once
// Log lines of the video services, by component category.
#include <functional>
#include <string_view>

namespace tovi::video {

enum class LogLevel { info, error };

using LogSink = std::function<void(std::string_view category, LogLevel level, std::string_view message)>;

// Replaces where lines go (standard error by default; an empty sink restores it). For tests.
void setLogSink(LogSink sink);
void log(std::string_view category, LogLevel level, std::string_view message);

}  // namespace tovi::video
