// The running application with its settings window and a coding agent: a word typed into an
// xterm is recorded, Codex connected in a temporary home starts the command written into its
// config.toml and finds the word over MCP; then the xterm is excluded from the Privacy pane and
// what it shows afterwards is never recorded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "tovi/agents/agent_client_installer.h"
#include "tovi/agents/config_file.h"
#include "tovi/agents/toml_scanner.h"
#include "tovi/desktop/desktop.h"
#include "tovi_test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using tovi::desktop::Desktop;
using tovi::desktop::Process;

const std::string kTool = TOVI_TOOL_PATH;

using tovi::test::readFile;

// An MCP server started from an argument vector, spoken to over its standard input and output.
class McpServer {
 public:
  explicit McpServer(const std::vector<std::string>& argv) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~McpServer() {
    ::close(to_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(from_);
  }
  void send(const json& message) {
    const std::string line = message.dump() + "\n";
    EXPECT_EQ(::write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  json call(const json& request) {
    send(request);
    std::string reply;
    char c;
    while (::read(from_, &c, 1) == 1 && c != '\n') reply.push_back(c);
    return json::parse(reply);
  }

 private:
  pid_t pid_ = 0;
  int to_ = -1;
  int from_ = -1;
};

class ShellSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<Desktop>(tovi::desktop::Options{.width = 1600, .height = 1000});
    home_ = fs::path(desktop_->scratch()) / "home";
    memory_ = home_ / "memory";
    fs::create_directories(home_ / "config" / "Tovi");
    std::ofstream(home_ / "config" / "Tovi" / "Tovi.conf")
        << "[General]\nonboardingCompleted=true\n";
    fs::create_directories(home_ / "data");
    fs::create_directories(home_ / ".codex");
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("TOVI_DATA_DIR", memory_.c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  // Whether `tovi search WORD` finds a moment within the limit.
  bool foundWithin(const std::string& word, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      std::string out;
      desktop_->run({kTool, "--data-dir", memory_.string(), "--json", "search", word}, &out);
      const json answer = json::parse(out, nullptr, false);
      if (!answer.is_discarded() && !answer.value("results", json::array()).empty()) return true;
      std::this_thread::sleep_for(1s);
    }
    return false;
  }

  // The X window of the given title (a regular expression), waiting for it to be visible.
  std::string windowNamed(const std::string& title) {
    const std::uint32_t window = desktop_->waitForWindow(title, 30s);
    EXPECT_NE(window, 0u) << title;
    return std::to_string(window);
  }

  void clickIn(const std::string& window, int x, int y) {
    desktop_->run(
        {"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(300ms);
    desktop_->run({"xdotool", "click", "1"});
    std::this_thread::sleep_for(700ms);
  }

  std::unique_ptr<Desktop> desktop_;
  fs::path home_;
  fs::path memory_;
};

TEST_F(ShellSettings, AWordFromAnXtermReachesCodexAndAnExcludedXtermIsNoLongerRecorded) {
  const auto xterm =
      desktop_->openXterm("Field notes", {"quokkaverse lanternfish"}, {.columns = 60});
  const fs::path log = fs::path(desktop_->scratch()) / "tovi.log";
  Process app = desktop_->spawn({"sh", "-c", "exec '" TOVI_APP_PATH "' 2>'" + log.string() + "'"});
  const auto opened = std::chrono::steady_clock::now() + 60s;
  while (readFile(log).find("Engine opened at") == std::string::npos &&
         std::chrono::steady_clock::now() < opened)
    std::this_thread::sleep_for(100ms);
  desktop_->focus(xterm);
  ASSERT_TRUE(foundWithin("quokkaverse", 90s)) << readFile(log);

  // Codex, connected the way the Agents pane connects it, starts what its config.toml says.
  tovi::agents::AgentClientInstaller installer(kTool, memory_.string(), std::nullopt,
                                               home_.string(), {});
  asio::thread_pool pool(1);
  asio::co_spawn(pool, installer.connect(tovi::model::AgentClient::Kind::codex), asio::use_future)
      .get();
  const std::string config =
      *tovi::agents::readWholeFile((home_ / ".codex" / "config.toml").string());
  const auto doc = tovi::agents::toml::scan(config, "config.toml");
  std::vector<std::string> argv;
  for (const auto& a : doc.assignments) {
    std::size_t pos = a.valueStart;
    if (a.keys == std::vector<std::string>{"command"}) {
      argv.insert(argv.begin(), *tovi::agents::toml::readString(config, pos));
    } else if (a.keys == std::vector<std::string>{"args"}) {
      ++pos;
      while (pos < a.valueEnd) {
        if (auto s = tovi::agents::toml::readString(config, pos)) {
          argv.push_back(*s);
        } else {
          ++pos;
        }
      }
    }
  }
  ASSERT_FALSE(argv.empty()) << config;
  {
    McpServer server(argv);
    const json init = server.call({{"jsonrpc", "2.0"},
                                   {"id", 1},
                                   {"method", "initialize"},
                                   {"params",
                                    {{"protocolVersion", "2025-06-18"},
                                     {"capabilities", json::object()},
                                     {"clientInfo", {{"name", "codex"}, {"version", "1"}}}}}});
    EXPECT_EQ(init["result"]["serverInfo"]["name"], "tovi");
    server.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    const json found =
        server.call({{"jsonrpc", "2.0"},
                     {"id", 2},
                     {"method", "tools/call"},
                     {"params", {{"name", "search"}, {"arguments", {{"query", "quokkaverse"}}}}}});
    EXPECT_EQ(found["result"]["structuredContent"]["results"].size(), 1u) << found.dump();
    EXPECT_NE(
        found["result"]["content"][0]["text"].get<std::string>().find("quokkaverse lanternfish"),
        std::string::npos)
        << found.dump();
  }

  // Ctrl+, in a Tovi window opens Settings; the Privacy pane excludes the xterm.
  // (A second launch brings the first copy's timeline forward.)
  Process again = desktop_->spawn({TOVI_APP_PATH});
  ASSERT_NE(again.wait(30s), -1);
  const auto overlay = static_cast<std::uint32_t>(std::stoul(windowNamed("^Tovi$")));
  const auto active = std::chrono::steady_clock::now() + 30s;
  while (desktop_->activeWindow() != overlay && std::chrono::steady_clock::now() < active)
    std::this_thread::sleep_for(50ms);
  std::string settings;
  const auto shown = std::chrono::steady_clock::now() + 30s;
  while (settings.empty() && std::chrono::steady_clock::now() < shown) {
    desktop_->key("ctrl+comma");
    std::this_thread::sleep_for(1s);
    desktop_->run({"xdotool", "search", "--onlyvisible", "--name", "^Tovi Settings$"}, &settings);
    settings = settings.substr(0, settings.find('\n'));
  }
  ASSERT_FALSE(settings.empty()) << readFile(log);
  clickIn(settings, 75, 103);   // Privacy
  clickIn(settings, 285, 154);  // + Add app, below the one default exclusion
  desktop_->screenshot((fs::path(TOVI_SCREENSHOT_DIR) / "settings-privacy-add-menu.png").string());
  clickIn(settings, 320, 192);  // the menu's first application: the xterm, the only one running
  desktop_->screenshot(
      (fs::path(TOVI_SCREENSHOT_DIR) / "settings-privacy-xterm-excluded.png").string());
  desktop_->key("ctrl+w");  // closing saves at once
  std::this_thread::sleep_for(2s);

  // The xterm now shows a new word; it is never recorded, while the old one stays.
  desktop_->focus(xterm);
  desktop_->type("marmosetquill");
  EXPECT_FALSE(foundWithin("marmosetquill", 20s)) << readFile(log);
  EXPECT_TRUE(foundWithin("quokkaverse", 5s));
  app.signal(SIGTERM);
  EXPECT_NE(app.wait(30s), -1);
}

}  // namespace
