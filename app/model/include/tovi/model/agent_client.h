#pragma once
// Connecting coding agents to the memory: the values the Agents pane shows and the service behind
// it.
#include <QtCore/QString>

#include <array>
#include <asio/awaitable.hpp>
#include <cstddef>
#include <optional>
#include <vector>

namespace tovi::model {

struct AgentClient {
  // Which agent; the order of allAgentKinds is also the order of clients().
  enum class Kind { claudeCode, codex, cursor };

  Kind id = Kind::claudeCode;
  QString name;              // display name, given by the implementation
  bool isInstalled = false;  // the agent's configuration file or folder exists
  bool isConnected = false;  // its configuration holds the memory's MCP server entry

  friend bool operator==(const AgentClient&, const AgentClient&) = default;
};

inline constexpr std::array<AgentClient::Kind, 3> allAgentKinds{
    AgentClient::Kind::claudeCode, AgentClient::Kind::codex, AgentClient::Kind::cursor};

// "claudeCode", "codex", "cursor"; built back by exact, case-sensitive match.
QString rawValue(AgentClient::Kind kind);
std::optional<AgentClient::Kind> agentKindFromRaw(const QString& raw);

std::size_t qHash(const AgentClient& client, std::size_t seed = 0);

// The state of the command-line link.
enum class CommandLineToolState {
  notInstalled,  // nothing at the path
  installed,     // a link to this application's command-line tool
  otherCopy,     // anything else: a link elsewhere or a plain file
};

// The one interface through which the views connect coding agents. Every answer is read from the
// file system when asked. Failing operations throw an exception whose what() is the text to show;
// a user who cancels the administrator prompt ends install or uninstall without an error.
class AgentClientService {
 public:
  virtual ~AgentClientService() = default;

  // One client per kind, in the order of allAgentKinds, with flags read afresh.
  virtual asio::awaitable<std::vector<AgentClient>> clients() = 0;
  // Adds the memory's MCP server entry to the agent's configuration (and links its skill folder).
  virtual asio::awaitable<void> connect(AgentClient::Kind kind) = 0;
  // Removes that entry (and the skill link).
  virtual asio::awaitable<void> disconnect(AgentClient::Kind kind) = 0;
  // A JSON text with the MCP server entry, for agents set up by hand. Never changes; any thread.
  virtual QString manualConfiguration() const = 0;
  // "/usr/local/bin/tovi". Never changes; any thread.
  virtual QString commandLinePath() const = 0;
  virtual asio::awaitable<CommandLineToolState> commandLineState() = 0;
  // Links commandLinePath() to the application's command-line tool, with administrator approval.
  virtual asio::awaitable<void> installCommandLine() = 0;
  // Removes that link, with administrator approval.
  virtual asio::awaitable<void> uninstallCommandLine() = 0;
};

}  // namespace tovi::model
