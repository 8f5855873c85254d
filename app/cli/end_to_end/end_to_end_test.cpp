// Memory recorded through the application's engine client, Codex connected by the installer in
// a temporary home, and the command written into its config.toml started as an MCP client
// starts it: the word is found, and a moment older than "How far back" is not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <nlohmann/json.hpp>

#include "tovi/agents/agent_client_installer.h"
#include "tovi/agents/config_file.h"
#include "tovi/agents/toml_scanner.h"
#include "tovi/app/core/engine.h"
#include "tovi_test_util.h"

// The parent's environment, handed unchanged to the spawned server by posix_spawn.
extern char** environ;

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Wall-clock milliseconds since 1970, the scale passed as capturedAtMs below.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Stores one moment at `at`: a segment named after the time, so each call gets its own file, holds
// one frame whose only line is `text`, read as OCR, and the segment is closed 1000 ms after it
// began.
void record(tovi::app::Engine& e, int64_t at, const std::string& text) {
  const int64_t segment = e.beginSegment("segments/" + std::to_string(at) + ".mp4", at, 100, 100);
  e.recordFrame(tovi::app::FfiNewFrame{
      .capturedAtMs = at,
      .segmentId = segment,
      .ptsMs = 0,
      .bundleId = "org.gnome.TextEditor",
      .appName = "Text Editor",
      .windowTitle = "notes.txt",
      .url = std::nullopt,
      .changeRatio = 1.0f,
      .lines = {tovi::app::FfiTextLine{.text = text,
                                       .x = 0,
                                       .y = 0,
                                       .w = 5000,
                                       .h = 200,
                                       .source = tovi::app::FfiLineSource::ocr}}});
  e.finishSegment(segment, at + 1000, 10);
}

// The server and its two pipes.
class McpProcess {
 public:
  // Both pipes are opened close-on-exec, so the child keeps only the ends duplicated onto its
  // standard input and output. The parent then closes those ends, so the server sees its input end
  // when toServer_ is closed and reads here see end of file once the server exits.
  explicit McpProcess(const std::vector<std::string>& argv) {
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
    // posix_spawn does not search PATH, so argv[0] must be a path; a failure is reported together
    // with that path.
    EXPECT_EQ(::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ), 0)
        << argv[0];
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
  }
  // Reaps the child if finish was not called; a second finish returns the stored status, so an
  // explicit call and the destructor do not both wait.
  ~McpProcess() { EXPECT_EQ(finish(), 0); }

  // Sends one request line and returns the next line the server writes, read a byte at a time up
  // to the newline. Replies are not matched by id, so each request must get exactly one line back
  // before the next call.
  json call(const json& request) {
    const std::string line = request.dump() + "\n";
    EXPECT_EQ(::write(toServer_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string reply;
    char c;
    while (::read(fromServer_, &c, 1) == 1 && c != '\n') reply.push_back(c);
    return json::parse(reply);
  }
  // Writes without reading, because the server sends no reply to a notification and a read would
  // block.
  void notify(const json& n) {
    const std::string line = n.dump() + "\n";
    EXPECT_EQ(::write(toServer_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // Closes the input (which ends the server) and gives its exit status.
  int finish() {
    if (pid_ == 0) return status_;
    ::close(toServer_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(fromServer_);
    pid_ = 0;
    // A server killed by a signal gives -1.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  pid_t pid_ = 0;
  int toServer_ = -1;
  int fromServer_ = -1;
  int status_ = 0;
};

std::string texts(const json& result) {
  std::string all;
  for (const auto& c : result["content"]) all += c["text"].get<std::string>();
  return all;
}

TEST(EndToEnd, CodexRunsTheToolAndFindsTheWord) {
  tovi::test::TempDir tmp;
  const std::string data = (tmp.path() / "data").string();
  const std::string home = (tmp.path() / "home").string();
  fs::create_directories(fs::path(home) / ".codex");
  // One moment an hour old and one three days old are recorded, with agents allowed one day back,
  // so the search below must find the first and not the second.
  const int64_t now = nowMs();
  {
    // The engine is released at the end of this block, before the installer and the server use the
    // same folder.
    auto engine = tovi::app::Engine::open(data);
    record(*engine, now - 3'600'000, "zanzibar shipping manifest");
    record(*engine, now - 3 * 86'400'000LL, "zanzibar ancient ledger");
    auto settings = engine->settings();
    settings.agentHistoryDays = 1;
    engine->updateSettings(settings);
  }

  const std::string tool = std::string(TOVI_STAGE_CONTENTS) + "/Helpers/tovi";
  tovi::agents::AgentClientInstaller installer(
      tool, data, std::string(TOVI_STAGE_CONTENTS) + "/Resources/skill/tovi", home, {});
  // connect is a coroutine; it runs on a one-thread pool, and get() waits for it and rethrows
  // anything it threw.
  asio::thread_pool pool(1);
  asio::co_spawn(pool, installer.connect(tovi::model::AgentClient::Kind::codex), asio::use_future)
      .get();
  EXPECT_EQ(tovi::agents::linkDestination(home + "/.codex/skills/tovi"),
            std::string(TOVI_STAGE_CONTENTS) + "/Resources/skill/tovi");

  // What Codex would start: the command and arguments of [mcp_servers.tovi].
  const std::string config = *tovi::agents::readWholeFile(home + "/.codex/config.toml");
  // The command Codex would run is rebuilt from the file: `command` is put first wherever it
  // appears, and each string inside `args` follows in order.
  const auto doc = tovi::agents::toml::scan(config, "config.toml");
  std::vector<std::string> argv;
  for (const auto& a : doc.assignments) {
    size_t pos = a.valueStart;
    if (a.keys == std::vector<std::string>{"command"}) {
      argv.insert(argv.begin(), *tovi::agents::toml::readString(config, pos));
    } else if (a.keys == std::vector<std::string>{"args"}) {
      // Inside the array, anything that does not read as a string, such as a comma, a space or the
      // closing bracket, is stepped over one character at a time.
      ++pos;  // past "["
      while (pos < a.valueEnd) {
        if (auto s = tovi::agents::toml::readString(config, pos)) {
          argv.push_back(*s);
        } else {
          ++pos;
        }
      }
    }
  }
  // The installer must have written the staged tool, the data folder and the mcp command.
  ASSERT_EQ(argv, (std::vector<std::string>{tool, "--data-dir", data, "mcp"}));

  McpProcess server(argv);
  // The handshake a client performs: initialize, then the initialized notification, and only then
  // tools/call.
  const json init = server.call({{"jsonrpc", "2.0"},
                                 {"id", 1},
                                 {"method", "initialize"},
                                 {"params",
                                  {{"protocolVersion", "2025-06-18"},
                                   {"capabilities", json::object()},
                                   {"clientInfo", {{"name", "codex"}, {"version", "1"}}}}}});
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "tovi");
  server.notify({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  const json found =
      server.call({{"jsonrpc", "2.0"},
                   {"id", 2},
                   {"method", "tools/call"},
                   {"params", {{"name", "search"}, {"arguments", {{"query", "zanzibar"}}}}}});
  const std::string text = texts(found["result"]);
  EXPECT_NE(text.find("zanzibar shipping manifest"), std::string::npos) << text;
  EXPECT_EQ(text.find("ancient ledger"), std::string::npos)
      << "older than the day agents may read: " << text;
  // Exactly one structured result: the three-day-old ledger must be absent from the data as well
  // as from the text.
  EXPECT_EQ(found["result"]["structuredContent"]["results"].size(), 1u);
  EXPECT_EQ(server.finish(), 0);
}

}  // namespace
