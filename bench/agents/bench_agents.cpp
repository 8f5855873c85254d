// Times the `tovi` tool as coding agents use it, on a month of recorded memory:
//   a whole `tovi search RARE-WORD` process, with the memory's files out of the page cache
//   (cold) and in it (warm); and one MCP tools/call search on a running server.
// Usage: tovi_bench_agents [--data DIR] [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>

#include "tovi/agents/command_line_link.h"
#include "tovi/app/core/engine.h"
#include "tovi/bench/dataset.h"
#include "tovi/bench/generator.h"
#include "tovi/bench/measure.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tovi::bench::Samples;
using tovi::bench::Stopwatch;

constexpr double kProcessTargetMs = 150;
constexpr double kMcpTargetMs = 60;

// Drops the memory's files (and the tool) from the page cache.
void evict(const fs::path& dataDir) {
  std::vector<fs::path> files{TOVI_TOOL};
  for (const char* name : {"tovi.sqlite", "tovi.sqlite-wal", "tovi.sqlite-shm"})
    files.push_back(dataDir / name);
  for (const auto& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// Runs the tool to its end with its output thrown away; returns the exit status.
int runTool(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::vector<std::string> argv{TOVI_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return -1;
  }
  char buf[65536];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
    if (output) output->append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Server {
 public:
  explicit Server(const std::string& dataDir) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> argv{TOVI_TOOL, "--data-dir", dataDir, "mcp"};
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    if (::posix_spawn(&pid_, TOVI_TOOL, &actions, nullptr, raw.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Server() {
    ::close(to_);
    ::waitpid(pid_, nullptr, 0);
    ::close(from_);
  }
  json call(const json& request) {
    const std::string line = request.dump() + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
    std::string reply;
    char buf[4096];
    while (reply.empty() || reply.back() != '\n') {
      const ssize_t n = ::read(from_, buf, sizeof buf);
      if (n <= 0) std::abort();
      reply.append(buf, static_cast<size_t>(n));
    }
    return json::parse(reply);
  }

 private:
  pid_t pid_ = 0;
  int to_ = -1;
  int from_ = -1;
};

void row(const std::string& what, const Samples& s, double targetMs) {
  const double median = s.median() / 1000, p95 = s.quantile(0.95) / 1000;
  std::printf("| %-44s | %8.1f | %8.1f | %6.0f | %-4s |\n", what.c_str(), median, p95, targetMs,
              p95 <= targetMs ? "met" : "MISS");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root = TOVI_BENCH_DATA;
  int runs = 30;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      root = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(3, std::atoi(argv[++i]));
    } else {
      std::cerr << "usage: tovi_bench_agents [--data DIR] [--runs N]\n";
      return 2;
    }
  }
  const auto spec = tovi::bench::days_spec(30, false);
  const auto ds = tovi::bench::ensure_dataset(root, spec, std::cerr);
  const std::string dir = ds.data_dir.string();
  {
    // Agents may read the whole month, however long ago it was recorded.
    auto engine = tovi::app::Engine::open(dir);
    auto settings = engine->settings();
    settings.agentHistoryDays = std::nullopt;
    engine->updateSettings(settings);
  }

  // A rare word: from the vocabulary's tail, the first that finds something.
  tovi::bench::Generator words(spec.config);
  std::string rare;
  size_t found = 0;
  for (size_t rank = spec.config.vocabulary - 1; rank > 1000 && rare.empty(); rank -= 97) {
    std::string out;
    runTool({"--data-dir", dir, "--json", "search", words.word(rank)}, &out);
    const auto results = json::parse(out, nullptr, false);
    if (!results.is_discarded() && !results["results"].empty()) {
      rare = words.word(rank);
      found = results["results"].size();
    }
  }
  if (rare.empty()) {
    std::cerr << "no rare word found\n";
    return 1;
  }
  const std::vector<std::string> search{"--data-dir", dir, "search", rare};

  std::printf("Memory: %s (%lld frames over 30 days); rare word \"%s\" (%zu moments)\n\n",
              dir.c_str(), static_cast<long long>(ds.frames), rare.c_str(), found);
  std::printf("| %-44s | %8s | %8s | %6s | %-4s |\n", "operation", "median", "p95", "target", "");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(10, '-').c_str(),
              std::string(10, '-').c_str(), std::string(8, '-').c_str(),
              std::string(6, '-').c_str());

  Samples cold;
  for (int i = 0; i < std::max(3, runs / 3); ++i) {
    evict(ds.data_dir);
    Stopwatch w;
    if (runTool(search) != 0) return 1;
    cold.add(w.us());
  }
  row("tovi search <rare word>, process, cold (ms)", cold, kProcessTargetMs);
  const Samples warm = tovi::bench::time_runs(runs, 3, [&](int) {
    if (runTool(search) != 0) std::abort();
  });
  row("tovi search <rare word>, process, warm (ms)", warm, kProcessTargetMs);

  Server server(dir);
  server.call(
      {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", json::object()}});
  int id = 1;
  for (const auto& [label, query] : std::vector<std::pair<std::string, std::string>>{
           {"MCP tools/call search <rare word> (ms)", rare},
           {"MCP tools/call search <common word> (ms)", words.word(0)}}) {
    const Samples mcp = tovi::bench::time_runs(runs, 3, [&](int) {
      const json r =
          server.call({{"jsonrpc", "2.0"},
                       {"id", id++},
                       {"method", "tools/call"},
                       {"params", {{"name", "search"}, {"arguments", {{"query", query}}}}}});
      if (!r.contains("result")) std::abort();
    });
    row(label, mcp, kMcpTargetMs);
  }
  return 0;
}
