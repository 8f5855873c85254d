#pragma once
// The service behind AgentClientService: knows Claude Code, Codex and Cursor, where each keeps
// its MCP configuration and skills, tells whether each is installed and connected (read from
// disk on every call), connects and disconnects them through the configuration editors, renews
// the skill links at launch and changes the command-line link with administrator approval.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tovi/agents/command_line_link.h"
#include "tovi/agents/skill_link.h"
#include "tovi/model/agent_client.h"
#include "tovi/runtime/actor.h"

namespace tovi::agents {

// How the command-line link is changed; the defaults run pkexec with the root helper that lies
// beside the tool ("tovi-link-helper") and link "/usr/local/bin/tovi".
struct CommandLineOptions {
  std::optional<std::vector<std::string>> adminCommand;
  std::string linkPath = kCommandLinePath;
  std::function<ProcessResult(const std::vector<std::string>&)> run = runProcess;
};

class AgentClientInstaller final : public model::AgentClientService, public runtime::Actor {
 public:
  // `helperPath`: the tool in the installed tree (".../Contents/Helpers/tovi"); `dataDirectory`:
  // only when the data directory was overridden; `skillPath`: ".../Contents/Resources/skill/tovi".
  AgentClientInstaller(std::string helperPath, std::optional<std::string> dataDirectory,
                       std::optional<std::string> skillPath, std::string homeDirectory,
                       const std::map<std::string, std::string>& environment,
                       CommandLineOptions options = {});

  asio::awaitable<std::vector<model::AgentClient>> clients() override;
  asio::awaitable<void> connect(model::AgentClient::Kind kind) override;
  asio::awaitable<void> disconnect(model::AgentClient::Kind kind) override;
  QString manualConfiguration() const override { return manualConfiguration_; }
  QString commandLinePath() const override {
    return QString::fromStdString(commandLine_.linkPath());
  }
  asio::awaitable<model::CommandLineToolState> commandLineState() override;
  asio::awaitable<void> installCommandLine() override;
  asio::awaitable<void> uninstallCommandLine() override;

  // Points the agents' skill links at this copy; never fails.
  asio::awaitable<void> refreshSkills();
  asio::awaitable<bool> hasSkill(model::AgentClient::Kind kind);

  // Where each agent's files are (for the tests and the first run's texts).
  std::string configurationPath(model::AgentClient::Kind kind) const;
  std::optional<std::string> skillFolder(model::AgentClient::Kind kind) const;
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  void change(model::AgentClient::Kind kind, bool connecting);
  bool isConnected(model::AgentClient::Kind kind) const;
  bool isInstalled(model::AgentClient::Kind kind) const;
  asio::awaitable<void> runOffActor(bool install);

  std::string command_;
  std::vector<std::string> arguments_;
  CommandLineLink commandLine_;
  std::string home_;
  std::string claudeConfiguration_;
  std::string claudeSkills_;
  AgentSkillLink skill_;
  QString manualConfiguration_;
};

// The installer of an installed (or staged) tree whose "Contents" folder is `contents`: the tool
// at Contents/Helpers/tovi, the skill folder at Contents/Resources/skill/tovi, the user's home
// from HOME (else the password database) and the environment as given. `dataDirectoryOverride`
// only when the data directory was chosen through TOVI_DATA_DIR.
std::unique_ptr<AgentClientInstaller> installerForContents(
    const std::string& contents, std::optional<std::string> dataDirectoryOverride,
    const std::map<std::string, std::string>& environment);

}  // namespace tovi::agents
