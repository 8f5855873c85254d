#pragma once
// Codex's MCP configuration (TOML): the "[mcp_servers.tovi]" table, edited in place. Every byte
// outside the values and lines written here stays as it was; forms that cannot be changed
// safely (the entry as dotted keys, an inline table or an array of tables, a doubled table or
// key) are refused.
#include <optional>
#include <string>
#include <vector>

#include "tovi/agents/toml_scanner.h"

namespace tovi::agents {

class AgentTOMLConfiguration {
 public:
  // `content` none: no file. Throws invalidConfiguration naming `file`.
  AgentTOMLConfiguration(const std::optional<std::string>& content, const std::string& file);

  // The whole new file, or none when it would not change.
  std::optional<std::string> connect(const std::string& command,
                                     const std::vector<std::string>& arguments) const;
  // The whole new file without the entry and the tables under it (comments introducing the next
  // table stay), or none when there is no entry. Undoes a connect that added the table.
  std::optional<std::string> disconnect() const;
  // The text of the entry's command when it is a string.
  const std::optional<std::string>& commandValue() const { return commandValue_; }
  bool hasEntry() const { return entry_.has_value(); }

 private:
  struct Entry {
    size_t start = 0;
    size_t bodyStart = 0;
    bool insertedSeparator = false;
    std::optional<toml::Assignment> command;
    std::optional<toml::Assignment> args;
    // What disconnect removes: this table and every table under it, up to the next header or
    // the comment lines that introduce it.
    std::vector<std::pair<size_t, size_t>> removals;
  };

  std::string bytes_;
  size_t bomLength_ = 0;
  std::optional<Entry> entry_;
  std::optional<std::string> commandValue_;
  std::string lineEnding_;
};

}  // namespace tovi::agents
