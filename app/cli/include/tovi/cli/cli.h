#pragma once
// The `tovi` command-line tool: reads the memory without changing it, for people in a terminal
// and for coding agents (as an MCP server over standard input and output).
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "tovi/timezone/system_zone.h"

namespace tovi::cli {

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

struct Environment {
  std::map<std::string, std::string> variables;  // the process environment
  std::function<int64_t()> now;   // wall clock, ms since 1970; the system's when empty
  timezone::ZoneFiles zoneFiles;  // where the system's zone is described
};

// Runs the tool with `args` (without the program name).
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const Environment& env);

}  // namespace tovi::cli
