#pragma once
// The memory as the tool reads it: a read-only engine and the agent history limit, applied to
// every answer. Each answer comes as structured data and as text.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tovi::ffi {
class Engine;
}

namespace tovi::cli {

struct Answer {
  nlohmann::json data;
  std::string text;
};

// A failure with the text to show (the tool exits with status 1; the MCP tool reports isError).
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Memory {
 public:
  Memory(std::string dataDir, std::string timeZone, std::function<int64_t()> now);
  ~Memory();

  const std::string& dataDir() const { return dataDir_; }

  // Throws ToolError.
  Answer search(const std::string& query, uint32_t limit);
  Answer moment(int64_t id);
  Answer activity(const std::string& period);  // "day", "week" or "month"
  Answer stats();

 private:
  ffi::Engine& engine();
  // The earliest time an answer may show (from the agent history setting), read afresh.
  std::optional<int64_t> cutoff();

  std::string dataDir_;
  std::string timeZone_;
  std::function<int64_t()> now_;
  std::shared_ptr<ffi::Engine> engine_;
};

// Text helpers shared with the MCP server.
std::string localTime(int64_t ms, const std::string& timeZone);  // "2025-12-31 14:05"
std::string isoTime(int64_t ms, const std::string& timeZone);    // "2025-12-31T14:05:07+01:00"
std::string duration(int64_t ms);                                // "2 h 5 min", "12 min", "40 s"
std::string byteCount(uint64_t bytes);                           // "1.2 GB"

}  // namespace tovi::cli
