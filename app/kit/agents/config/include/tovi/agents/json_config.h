#pragma once
// Claude Code's and Cursor's MCP configuration (JSON): the "tovi" member of "mcpServers". The
// document is parsed and written back whole (pretty-printed, keys sorted, "/" unescaped); a file
// that could not come back with the same content is refused: anything but strict JSON, duplicate
// keys, or numbers the writer would spell as a different value.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tovi::agents {

class AgentJSONConfiguration {
 public:
  // `content` none: no file. Throws invalidConfiguration naming `file`.
  AgentJSONConfiguration(const std::optional<std::string>& content, std::string file);

  // The whole new file, or none when the entry is already exactly this.
  std::optional<std::string> connect(const std::string& command,
                                     const std::vector<std::string>& arguments,
                                     bool includesType) const;
  // The whole new file without the entry, or none when there is none.
  std::optional<std::string> disconnect() const;
  // The entry runs exactly `command`.
  bool isConnected(const std::string& command) const;

 private:
  std::string serialize(const nlohmann::json& document) const;

  std::string file_;
  nlohmann::json document_;
  nlohmann::json servers_;
};

}  // namespace tovi::agents
