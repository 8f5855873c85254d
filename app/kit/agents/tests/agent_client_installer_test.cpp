#include <gtest/gtest.h>

#include <sys/stat.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tovi/agents/agent_client_installer.h"
#include "tovi/agents/config_file.h"
#include "tovi/agents/error.h"
#include "tovi_test_util.h"

namespace tovi::agents {
namespace {

namespace fs = std::filesystem;
using Kind = model::AgentClient::Kind;

template <class T>
T run(asio::awaitable<T> op) {
  static asio::thread_pool pool(2);
  return asio::co_spawn(pool, std::move(op), asio::use_future).get();
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
void spit(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

struct Home {
  tovi::test::TempDir tmp;
  fs::path home = tmp.path() / "home";
  std::string tool = (tmp.path() / "opt/lib/tovi/Contents/Helpers/tovi").string();
  std::string skill = (tmp.path() / "opt/lib/tovi/Contents/Resources/skill/tovi").string();
  Home() {
    fs::create_directories(home);
    fs::create_directories(skill);
  }
  AgentClientInstaller installer(std::optional<std::string> dataDir = std::nullopt,
                                 std::map<std::string, std::string> env = {}) const {
    return AgentClientInstaller(tool, std::move(dataDir), skill, home.string(), env);
  }
};

TEST(AgentClientInstaller, LocationsFromTheEnvironment) {
  Home h;
  const auto claude = h.installer(std::nullopt, {{"CLAUDE_CONFIG_DIR", "  /tmp/claude \n"}});
  EXPECT_EQ(claude.configurationPath(Kind::claudeCode), "/tmp/claude/.claude.json");
  EXPECT_EQ(claude.skillFolder(Kind::claudeCode), "/tmp/claude/skills");
  const auto blank = h.installer(std::nullopt, {{"CLAUDE_CONFIG_DIR", "   "}});
  EXPECT_EQ(blank.configurationPath(Kind::claudeCode), (h.home / ".claude.json").string());
  EXPECT_EQ(blank.configurationPath(Kind::codex), (h.home / ".codex/config.toml").string());
  EXPECT_EQ(blank.configurationPath(Kind::cursor), (h.home / ".cursor/mcp.json").string());
  EXPECT_EQ(blank.skillFolder(Kind::cursor), std::nullopt);
  EXPECT_EQ(blank.manualConfiguration().toStdString(),
            "{\n  \"mcpServers\": {\n    \"tovi\": {\n      \"args\": [\n        \"mcp\"\n      "
            "],\n      \"command\": \"" +
                h.tool + "\"\n    }\n  }\n}");
  EXPECT_EQ(blank.commandLinePath(), "/usr/local/bin/tovi");
}

TEST(AgentClientInstaller, ForAnInstalledTree) {
  const auto installer = installerForContents("/usr/lib/tovi/Contents", std::nullopt,
                                              {{"HOME", "/home/me"}, {"CLAUDE_CONFIG_DIR", ""}});
  EXPECT_EQ(installer->configurationPath(Kind::codex), "/home/me/.codex/config.toml");
  EXPECT_EQ(installer->arguments(), std::vector<std::string>{"mcp"});
  EXPECT_NE(installer->manualConfiguration().indexOf("/usr/lib/tovi/Contents/Helpers/tovi"), -1);
}

TEST(AgentClientInstaller, ConnectAndDisconnectEveryAgent) {
  Home h;
  fs::create_directories(h.home / ".codex");
  spit(h.home / ".claude.json", "{\"theme\": \"dark\"}");
  auto installer = h.installer("/data/tovi");
  auto clients = run(installer.clients());
  ASSERT_EQ(clients.size(), 3u);
  EXPECT_EQ(clients[0], (model::AgentClient{Kind::claudeCode, "Claude Code", true, false}));
  EXPECT_EQ(clients[1], (model::AgentClient{Kind::codex, "Codex", true, false}));
  EXPECT_EQ(clients[2], (model::AgentClient{Kind::cursor, "Cursor", false, false}));

  for (const Kind k : model::allAgentKinds) run(installer.connect(k));
  clients = run(installer.clients());
  for (const auto& c : clients) EXPECT_TRUE(c.isConnected) << c.name.toStdString();
  EXPECT_EQ(linkDestination((h.home / ".claude/skills/tovi").string()), h.skill);
  EXPECT_EQ(linkDestination((h.home / ".codex/skills/tovi").string()), h.skill);
  EXPECT_TRUE(run(installer.hasSkill(Kind::codex)));
  EXPECT_FALSE(run(installer.hasSkill(Kind::cursor)));
  EXPECT_NE(
      slurp(h.home / ".codex/config.toml").find("args = [\"--data-dir\", \"/data/tovi\", \"mcp\"]"),
      std::string::npos);
  EXPECT_EQ(slurp(h.home / ".claude.json.tovi-backup"), "{\"theme\": \"dark\"}");

  // Connecting again writes nothing.
  const auto mtime = fs::last_write_time(h.home / ".claude.json");
  run(installer.connect(Kind::claudeCode));
  EXPECT_EQ(fs::last_write_time(h.home / ".claude.json"), mtime);

  for (const Kind k : model::allAgentKinds) run(installer.disconnect(k));
  for (const auto& c : run(installer.clients()))
    EXPECT_FALSE(c.isConnected) << c.name.toStdString();
  EXPECT_EQ(slurp(h.home / ".codex/config.toml"), "") << "the file Tovi created is back to nothing";
  EXPECT_FALSE(fs::exists(fs::symlink_status(h.home / ".claude/skills/tovi")));
  EXPECT_EQ(slurp(h.home / ".claude.json"), "{\n  \"theme\": \"dark\"\n}");
}

TEST(AgentClientInstaller, AnotherCopysEntryIsNotConnected) {
  Home h;
  spit(h.home / ".cursor/mcp.json",
       R"({"mcpServers":{"tovi":{"command":"/old/Contents/Helpers/tovi","args":["mcp"]}}})");
  auto installer = h.installer();
  EXPECT_FALSE(run(installer.clients())[2].isConnected);
  run(installer.connect(Kind::cursor));
  EXPECT_TRUE(run(installer.clients())[2].isConnected);
}

// Codex's command counts as this copy's when it is the same text in another Unicode form.
TEST(AgentClientInstaller, CodexCommandIsComparedAsText) {
  const std::string composed = "Caf\xC3\xA9", decomposed = "Cafe\xCC\x81";
  struct Case {
    std::string installed, written;
    bool connected;
  };
  const std::vector<Case> cases = {
      {composed, decomposed, true},
      {decomposed, composed, true},
      {composed, composed, true},
      {composed, "Cafe", false},
      {"Caf\xE9", "Caf\xEF\xBF\xBD", false},  // not UTF-8 against U+FFFD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Home h;
    const auto tool = [&](const std::string& folder) {
      return (h.tmp.path() / folder / "Contents/Helpers/tovi").string();
    };
    spit(h.home / ".codex/config.toml",
         "[mcp_servers.tovi]\ncommand = \"" + tool(c.written) + "\"\nargs = [\"mcp\"]\n");
    AgentClientInstaller installer(tool(c.installed), std::nullopt, h.skill, h.home.string(), {});
    EXPECT_EQ(run(installer.clients())[1].isConnected, c.connected);
  }
}

// A file that cannot be edited safely is refused and left exactly as it was.
TEST(AgentClientInstaller, RefusedFilesKeepBytesInodeAndTime) {
  struct Case {
    Kind kind;
    fs::path file;
    std::string bytes;
    std::string reason;
    const char* error = "Invalid agent configuration at ";
    std::optional<fs::path> hardLink = std::nullopt;  // another name of the same file
  };
  Home h;
  const std::vector<Case> cases = {
      {Kind::cursor, h.home / ".cursor/mcp.json", "{ not json", ""},
      {Kind::claudeCode, h.home / ".claude.json", R"({"mcpServers": {}, "mcpServers": {}})",
       "The key \"mcpServers\" appears more than once in one object."},
      {Kind::codex, h.home / ".codex/config.toml", "mcp_servers.tovi.command = \"x\"\n",
       "The mcp_servers entry uses dotted keys, an inline table, or an array of tables. Tovi "
       "cannot change that form "
       "safely. Edit the Tovi entry by hand."},
      {Kind::codex, h.home / ".codex/config.toml", "model = \"o3\"\n", kHardLinkedReason,
       "Could not update ", h.tmp.path() / "dotfiles/codex.toml"},
  };
  auto installer = h.installer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove(c.file);
    spit(c.file, c.bytes);
    if (c.hardLink) {
      fs::create_directories(c.hardLink->parent_path());
      fs::create_hard_link(c.file, *c.hardLink);
    }
    struct stat before {};
    ::stat(c.file.c_str(), &before);
    try {
      run(installer.connect(c.kind));
      ADD_FAILURE() << "accepted";
    } catch (const AgentClientError& e) {
      const std::string prefix = c.error + c.file.string() + ": ";
      EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix);
      if (!c.reason.empty()) {
        EXPECT_EQ(std::string(e.what()), prefix + c.reason);
      }
    }
    struct stat after {};
    ::stat(c.file.c_str(), &after);
    EXPECT_EQ(slurp(c.file), c.bytes);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_nlink, after.st_nlink);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_FALSE(fs::exists(c.file.string() + ".tovi-backup"));
    EXPECT_FALSE(run(installer.clients())[static_cast<size_t>(c.kind)].isConnected);
  }
}

TEST(AgentClientInstaller, RefreshSkillsFollowsConnectionsAndOwnLinks) {
  Home h;
  auto installer = h.installer();
  run(installer.refreshSkills());
  EXPECT_FALSE(fs::exists(h.home / ".claude/skills")) << "not connected, no link: nothing made";
  // A link left by a moved copy is renewed; a connected agent without a link gets one.
  fs::create_directories(h.home / ".claude/skills");
  fs::create_symlink("/gone/lib/tovi/Contents/Resources/skill/tovi",
                     h.home / ".claude/skills/tovi");
  spit(h.home / ".codex/config.toml", "[mcp_servers.tovi]\ncommand = \"" + h.tool + "\"\n");
  run(installer.refreshSkills());
  EXPECT_EQ(linkDestination((h.home / ".claude/skills/tovi").string()), h.skill);
  EXPECT_EQ(linkDestination((h.home / ".codex/skills/tovi").string()), h.skill);
}

TEST(AgentClientInstaller, CommandLineThroughTheHelper) {
  Home h;
  const std::string link = (h.tmp.path() / "bin/tovi").string();
  std::vector<std::string> seen;
  CommandLineOptions options{.adminCommand = std::vector<std::string>{"/usr/bin/pkexec", "/helper"},
                             .linkPath = link,
                             .run = [&](const std::vector<std::string>& argv) {
                               seen = argv;
                               if (argv[2] == "install") placeLink(link, argv[3]);
                               return ProcessResult{0, ""};
                             }};
  AgentClientInstaller installer(h.tool, std::nullopt, h.skill, h.home.string(), {}, options);
  EXPECT_EQ(run(installer.commandLineState()), model::CommandLineToolState::notInstalled);
  run(installer.installCommandLine());
  EXPECT_EQ(seen, (std::vector<std::string>{"/usr/bin/pkexec", "/helper", "install", h.tool}));
  EXPECT_EQ(run(installer.commandLineState()), model::CommandLineToolState::installed);
  options.run = [](const std::vector<std::string>&) { return ProcessResult{1, "helper: no\n"}; };
  AgentClientInstaller failing(h.tool, std::nullopt, h.skill, h.home.string(), {}, options);
  try {
    run(failing.uninstallCommandLine());
    ADD_FAILURE();
  } catch (const AgentClientError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not change the tovi command: helper: no");
  }
}

}  // namespace
}  // namespace tovi::agents
