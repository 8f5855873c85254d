#include "tovi/agents/agent_client_installer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "tovi/agents/config_file.h"
#include "tovi/agents/error.h"
#include "tovi/agents/json_config.h"
#include "tovi/agents/toml_config.h"
#include "tovi/runtime/one_shot.h"

namespace tovi::agents {

namespace fs = std::filesystem;
using Kind = model::AgentClient::Kind;

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

std::string join(const std::string& dir, const std::string& name) {
  return (fs::path(dir) / name).string();
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

QString nameOf(Kind kind) {
  switch (kind) {
    case Kind::claudeCode: return QStringLiteral("Claude Code");
    case Kind::codex: return QStringLiteral("Codex");
    case Kind::cursor: return QStringLiteral("Cursor");
  }
  return {};
}

}  // namespace

AgentClientInstaller::AgentClientInstaller(std::string helperPath,
                                           std::optional<std::string> dataDirectory,
                                           std::optional<std::string> skillPath,
                                           std::string homeDirectory,
                                           const std::map<std::string, std::string>& environment,
                                           CommandLineOptions options)
    : command_(helperPath),
      arguments_(dataDirectory ? std::vector<std::string>{"--data-dir", *dataDirectory, "mcp"}
                               : std::vector<std::string>{"mcp"}),
      commandLine_(helperPath,
                   options.adminCommand.value_or(std::vector<std::string>{
                       "/usr/bin/pkexec",
                       (fs::path(helperPath).parent_path() / "tovi-link-helper").string()}),
                   options.linkPath, options.run),
      home_(std::move(homeDirectory)),
      skill_(std::move(skillPath)) {
  std::string base;
  if (const auto it = environment.find("CLAUDE_CONFIG_DIR"); it != environment.end())
    base = trimmed(it->second);
  if (!base.empty()) {
    claudeSkills_ = join(base, "skills");
    claudeConfiguration_ = join(base, ".claude.json");
  } else {
    claudeSkills_ = join(home_, ".claude/skills");
    claudeConfiguration_ = join(home_, ".claude.json");
  }
  const nlohmann::json manual = {
      {"mcpServers", {{"tovi", {{"command", command_}, {"args", arguments_}}}}}};
  try {
    manualConfiguration_ =
        QString::fromStdString(manual.dump(2, ' ', false, nlohmann::json::error_handler_t::strict));
  } catch (const nlohmann::json::exception&) {
    manualConfiguration_ = QStringLiteral("{}");
  }
}

std::string AgentClientInstaller::configurationPath(Kind kind) const {
  switch (kind) {
    case Kind::claudeCode: return claudeConfiguration_;
    case Kind::codex: return join(home_, ".codex/config.toml");
    case Kind::cursor: return join(home_, ".cursor/mcp.json");
  }
  return {};
}

std::optional<std::string> AgentClientInstaller::skillFolder(Kind kind) const {
  switch (kind) {
    case Kind::claudeCode: return claudeSkills_;
    case Kind::codex: return join(home_, ".codex/skills");
    case Kind::cursor: return std::nullopt;
  }
  return std::nullopt;
}

bool AgentClientInstaller::isInstalled(Kind kind) const {
  switch (kind) {
    case Kind::claudeCode: return exists(claudeConfiguration_) || exists(join(home_, ".claude"));
    case Kind::codex: return exists(join(home_, ".codex"));
    case Kind::cursor: return exists(join(home_, ".cursor"));
  }
  return false;
}

bool AgentClientInstaller::isConnected(Kind kind) const {
  try {
    const auto file = AgentConfigurationFile::read(configurationPath(kind));
    if (kind == Kind::codex) {
      const AgentTOMLConfiguration toml(file.original(), file.path());
      const auto& value = toml.commandValue();
      if (!value) return false;
      if (*value == command_) return true;
      // Canonically equivalent texts name the same command (the path written in another Unicode
      // form); the path itself is not normalised, and bytes that are not UTF-8 compare as bytes.
      const auto nfc = [](const std::string& s) -> std::optional<QString> {
        const QString text = QString::fromStdString(s);
        if (text.toStdString() != s) return std::nullopt;
        return text.normalized(QString::NormalizationForm_C);
      };
      const auto a = nfc(*value), b = nfc(command_);
      return a && b && *a == *b;
    }
    return AgentJSONConfiguration(file.original(), file.path()).isConnected(command_);
  } catch (const AgentClientError&) {
    return false;
  }
}

void AgentClientInstaller::change(Kind kind, bool connecting) {
  const auto file = AgentConfigurationFile::read(configurationPath(kind));
  std::optional<std::string> bytes;
  if (kind == Kind::codex) {
    const AgentTOMLConfiguration toml(file.original(), file.path());
    bytes = connecting ? toml.connect(command_, arguments_) : toml.disconnect();
  } else {
    const AgentJSONConfiguration json(file.original(), file.path());
    bytes = connecting ? json.connect(command_, arguments_, kind == Kind::claudeCode)
                       : json.disconnect();
  }
  if (bytes) file.write(*bytes);
  if (const auto skills = skillFolder(kind)) {
    if (connecting) {
      skill_.install(*skills);
    } else {
      skill_.remove(*skills);
    }
  }
}

asio::awaitable<std::vector<model::AgentClient>> AgentClientInstaller::clients() {
  return onStrand(
      [](AgentClientInstaller* self) -> asio::awaitable<std::vector<model::AgentClient>> {
        std::vector<model::AgentClient> out;
        out.reserve(std::size(model::allAgentKinds));
        for (const Kind kind : model::allAgentKinds) {
          out.push_back({.id = kind,
                         .name = nameOf(kind),
                         .isInstalled = self->isInstalled(kind),
                         .isConnected = self->isConnected(kind)});
        }
        co_return out;
      }(this));
}

asio::awaitable<void> AgentClientInstaller::connect(Kind kind) {
  return onStrand([](AgentClientInstaller* self, Kind k) -> asio::awaitable<void> {
    self->change(k, true);
    co_return;
  }(this, kind));
}

asio::awaitable<void> AgentClientInstaller::disconnect(Kind kind) {
  return onStrand([](AgentClientInstaller* self, Kind k) -> asio::awaitable<void> {
    self->change(k, false);
    co_return;
  }(this, kind));
}

asio::awaitable<void> AgentClientInstaller::refreshSkills() {
  return onStrand([](AgentClientInstaller* self) -> asio::awaitable<void> {
    for (const Kind kind : {Kind::claudeCode, Kind::codex}) {
      const std::string skills = *self->skillFolder(kind);
      try {
        if (isOwnSkillLink(join(skills, "tovi")) || self->isConnected(kind))
          self->skill_.install(skills);
      } catch (const std::exception&) {
        // The next launch or connect tries again.
      }
    }
    co_return;
  }(this));
}

asio::awaitable<bool> AgentClientInstaller::hasSkill(Kind kind) {
  return onStrand([](AgentClientInstaller* self, Kind k) -> asio::awaitable<bool> {
    const auto skills = self->skillFolder(k);
    co_return skills&& isOwnSkillLink(join(*skills, "tovi"));
  }(this, kind));
}

asio::awaitable<model::CommandLineToolState> AgentClientInstaller::commandLineState() {
  return onStrand([](AgentClientInstaller* self) -> asio::awaitable<model::CommandLineToolState> {
    switch (self->commandLine_.state()) {
      case CommandLineState::notInstalled: co_return model::CommandLineToolState::notInstalled;
      case CommandLineState::installed: co_return model::CommandLineToolState::installed;
      case CommandLineState::otherCopy: co_return model::CommandLineToolState::otherCopy;
    }
    co_return model::CommandLineToolState::otherCopy;
  }(this));
}

// The administrator prompt may stay open for long: it runs on a thread of its own, so neither
// the actor nor a pool thread waits for it.
asio::awaitable<void> AgentClientInstaller::runOffActor(bool install) {
  struct Outcome {
    std::exception_ptr error;
  };
  auto done = std::make_shared<runtime::OneShot<Outcome>>();
  std::thread([link = commandLine_, install, done] {
    try {
      if (install) {
        link.install();
      } else {
        link.remove();
      }
      done->resolve(Outcome{});
    } catch (...) {
      done->resolve(Outcome{std::current_exception()});
    }
  }).detach();
  const Outcome outcome = co_await runtime::OneShot<Outcome>::wait(std::move(done));
  if (outcome.error) std::rethrow_exception(outcome.error);
}

asio::awaitable<void> AgentClientInstaller::installCommandLine() { return runOffActor(true); }
asio::awaitable<void> AgentClientInstaller::uninstallCommandLine() { return runOffActor(false); }

std::unique_ptr<AgentClientInstaller> installerForContents(
    const std::string& contents, std::optional<std::string> dataDirectoryOverride,
    const std::map<std::string, std::string>& environment) {
  std::string home;
  if (const auto it = environment.find("HOME"); it != environment.end()) home = it->second;
  if (home.empty()) {
    // The reentrant form: another thread may be reading the user database too.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
      home = found->pw_dir;
  }
  return std::make_unique<AgentClientInstaller>(
      join(contents, "Helpers/tovi"), std::move(dataDirectoryOverride),
      join(contents, "Resources/skill/tovi"), home, environment);
}

}  // namespace tovi::agents
