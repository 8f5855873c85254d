// Times the `tovi` tool as coding agents use it, on a month of recorded memory:
//   a whole `tovi search RARE-WORD` process with every file it reads out of the page cache
//   (cold: the tool, its libraries, the zone files and the memory) and in it (warm), beside the
//   bare start of the same process (`tovi --help`, the floor); with each, the CPU time and the
//   bytes it read from the disk, which a busy machine does not blur; and one MCP tools/call
//   search on a running server.
// Usage: tovi_bench_agents [--data DIR] [--runs N] [--tool PATH]
// (--tool times another build of the tool, for a comparison on the same data.)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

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

// Drops files from the page cache (pages other processes have mapped stay).
void evict(const std::vector<fs::path>& files) {
  for (const auto& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// The files a running process has mapped (its program and libraries).
std::vector<fs::path> mappedFiles(pid_t pid) {
  std::set<fs::path> files;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find(" /");
    if (slash != std::string::npos) files.insert(line.substr(slash + 1));
  }
  return {files.begin(), files.end()};
}

struct Run {
  int status = -1;
  double wallUs = 0;
  double cpuUs = 0;      // user and system time of the process
  double readBytes = 0;  // what it read from the disk (block input)
};

std::string tool = TOVI_TOOL;

// Runs the tool to its end; its output goes to `output` or is thrown away.
Run runTool(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), args.begin(), args.end());
  Run run;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  Stopwatch w;
  const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return run;
  }
  char buf[65536];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
    if (output) output->append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  run.wallUs = w.us();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto us = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  run.cpuUs = us(usage.ru_utime) + us(usage.ru_stime);
  run.readBytes = static_cast<double>(usage.ru_inblock) * 512;
  return run;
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
    std::vector<std::string> argv{tool, "--data-dir", dataDir, "mcp"};
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    if (::posix_spawn(&pid_, tool.c_str(), &actions, nullptr, raw.data(), environ) != 0)
      std::abort();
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

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  int to_ = -1;
  int from_ = -1;
};

void row(const std::string& what, const Samples& s, std::optional<double> targetMs,
         const std::string& note = "") {
  const double median = s.median() / 1000, p95 = s.quantile(0.95) / 1000;
  std::printf("| %-46s | %8.1f | %8.1f | %6s | %-4s | %s\n", what.c_str(), median, p95,
              targetMs ? std::to_string(static_cast<int>(*targetMs)).c_str() : "",
              !targetMs          ? ""
              : p95 <= *targetMs ? "met"
                                 : "MISS",
              note.c_str());
}

// Process runs: wall time in the row; CPU time and bytes read (medians) and the spread beside it.
void processRows(const std::string& what, const std::vector<Run>& runs,
                 std::optional<double> targetMs) {
  Samples wall, cpu, read;
  for (const auto& r : runs) {
    wall.add(r.wallUs);
    cpu.add(r.cpuUs);
    read.add(r.readBytes);
  }
  char note[160];
  std::snprintf(note, sizeof note, "CPU %.1f ms, read %.0f KB; wall %.1f-%.1f ms over %zu runs",
                cpu.median() / 1000, read.median() / 1024, wall.quantile(0) / 1000,
                wall.quantile(1) / 1000, wall.count());
  row(what, wall, targetMs, note);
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
    } else if (a == "--tool" && i + 1 < argc) {
      tool = argv[++i];
    } else {
      std::cerr << "usage: tovi_bench_agents [--data DIR] [--runs N] [--tool PATH]\n";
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

  // Everything the tool reads: its program and libraries (as a running server maps them), the
  // zone files and the memory.
  std::vector<fs::path> files;
  {
    Server probe(dir);
    probe.call(
        {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", json::object()}});
    probe.call({{"jsonrpc", "2.0"},
                {"id", 1},
                {"method", "tools/call"},
                {"params", {{"name", "search"}, {"arguments", {{"query", rare}}}}}});
    files = mappedFiles(probe.pid());
  }
  for (const char* name : {"tovi.sqlite", "tovi.sqlite-wal", "tovi.sqlite-shm"})
    files.push_back(ds.data_dir / name);
  for (const char* zone : {"/usr/share/zoneinfo/tzdata.zi", "/usr/share/zoneinfo/leapseconds",
                           "/etc/localtime", "/etc/timezone"}) {
    files.push_back(zone);
  }
  std::error_code ec;
  files.push_back(fs::canonical("/etc/localtime", ec));

  std::printf("Memory: %s (%lld frames over 30 days); rare word \"%s\" (%zu moments)\n",
              dir.c_str(), static_cast<long long>(ds.frames), rare.c_str(), found);
  std::printf("Cold runs start with %zu files out of the page cache.\n\n", files.size());
  std::printf("| %-46s | %8s | %8s | %6s | %-4s | %s\n", "operation (ms)", "median", "p95",
              "target", "", "exact measures, spread");
  std::printf("|%s|%s|%s|%s|%s|---\n", std::string(48, '-').c_str(), std::string(10, '-').c_str(),
              std::string(10, '-').c_str(), std::string(8, '-').c_str(),
              std::string(6, '-').c_str());

  const int coldRuns = std::max(5, runs / 2);
  const auto process = [&](const std::vector<std::string>& args, bool cold, int count) {
    std::vector<Run> out;
    for (int i = 0; i < count + (cold ? 0 : 3); ++i) {
      if (cold) evict(files);
      const Run r = runTool(args);
      if (r.status != 0) std::exit(1);
      if (cold || i >= 3) out.push_back(r);
    }
    return out;
  };
  processRows("tovi search <rare word>, process, cold", process(search, true, coldRuns),
              kProcessTargetMs);
  processRows("  floor: tovi --help, process, cold", process({"--help"}, true, coldRuns),
              std::nullopt);
  processRows("tovi search <rare word>, process, warm", process(search, false, runs),
              kProcessTargetMs);
  processRows("  floor: tovi --help, process, warm", process({"--help"}, false, runs),
              std::nullopt);

  Server server(dir);
  server.call(
      {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", json::object()}});
  int id = 1;
  for (const auto& [label, query] : std::vector<std::pair<std::string, std::string>>{
           {"MCP tools/call search <rare word>", rare},
           {"MCP tools/call search <common word>", words.word(0)}}) {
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
