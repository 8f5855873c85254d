/*
 * Installs and removes a link to the tovi command-line tool by running an admin command, and holds
 * the helpers that command relies on. runProcess spawns a program, collects everything it writes
 * to stderr through a pipe, and waits for its status. CommandLineLink builds "adminCommand verb
 * target", passes it to the injected runner, and turns any failing status into
 * AgentClientError::commandLineFailed. state() reads the link's destination and compares it with
 * the target. checkHelperTarget vets a target path, placeLink swaps a symlink into place through a
 * temporary name, and removeLink deletes the link only when it points at the given target.
 */
#include "tovi/agents/command_line_link.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "tovi/agents/config_file.h"
#include "tovi/agents/error.h"

// Declared so posix_spawn can hand the child this process's own environment.
extern char** environ;

namespace tovi::agents {

namespace fs = std::filesystem;

namespace {

std::string describe(int err) { return std::generic_category().message(err); }

// Strips spaces, tabs, CR and LF from both ends; an all-blank string gives empty, e.g. "
// denied\n" becomes "denied".
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// Only the child's stderr is redirected, and stdin and stdout are inherited. Both pipe ends are
// close-on-exec, and adddup2 gives the child a copy at fd 2 without that flag, so the child holds
// nothing else of the pipe.
ProcessResult runProcess(const std::vector<std::string>& argv) {
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDERR_FILENO);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does no PATH lookup, so argv[0] must be a path to the program.
  const int rc = ::posix_spawn(&pid, argv.at(0).c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    throw std::system_error(rc, std::generic_category(), "Could not start " + argv[0]);
  }
  ProcessResult result;
  char buf[4096];
  // Drains stderr to end-of-file before waiting, so a child that writes a lot cannot block on a
  // full pipe. EINTR is retried, and other read errors end the loop.
  for (;;) {
    const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.stderrText.append(buf, static_cast<size_t>(n));
  }
  ::close(pipefd[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  // A signal death maps to 128 plus the signal number, e.g. SIGKILL (9) gives 137.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

CommandLineLink::CommandLineLink(std::string target, std::vector<std::string> adminCommand,
                                 std::string linkPath,
                                 std::function<ProcessResult(const std::vector<std::string>&)> run)
    : target_(std::move(target)),
      adminCommand_(std::move(adminCommand)),
      linkPath_(std::move(linkPath)),
      run_(std::move(run)) {}

// The comparison is by exact string with no normalising. Any other symlink, or an existing
// non-link, counts as otherCopy; when stat fails the state is notInstalled.
CommandLineState CommandLineLink::state() const {
  if (const auto dest = linkDestination(linkPath_)) {
    return *dest == target_ ? CommandLineState::installed : CommandLineState::otherCopy;
  }
  struct stat st {};
  return ::stat(linkPath_.c_str(), &st) == 0 ? CommandLineState::otherCopy
                                             : CommandLineState::notInstalled;
}

void CommandLineLink::install() const { runAdmin("install"); }
void CommandLineLink::remove() const { runAdmin("remove"); }

// A dismissed authorization prompt counts as success and returns silently. Otherwise the reason is
// the trimmed stderr or, when that is empty, e.g. "/usr/bin/x ended with status 3.".
void CommandLineLink::runAdmin(const char* verb) const {
  std::vector<std::string> argv = adminCommand_;
  argv.push_back(verb);
  argv.push_back(target_);
  const ProcessResult r = run_(argv);
  if (r.exitStatus == 0 || r.exitStatus == kAuthorizationDismissed) return;
  std::string reason = trimmed(r.stderrText);
  if (reason.empty())
    reason = argv.at(0) + " ended with status " + std::to_string(r.exitStatus) + ".";
  throw AgentClientError::commandLineFailed(reason);
}

// Gives an empty string when the target passes, or else the first failing check's reason. A target
// such as "/A/../B.app/Contents/Helpers/tovi" fails the normal-path check because lexically_normal
// rewrites it.
std::string checkHelperTarget(const std::string& target) {
  const fs::path p(target);
  if (!p.is_absolute()) return "The target must be an absolute path.";
  if (p.lexically_normal().string() != target) return "The target must be a normal path.";
  for (const char c : target) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return "The target must not hold control characters.";
  }
  if (!endsWith(target, "/Contents/Helpers/tovi"))
    return "The target must be Tovi's command-line tool.";
  return {};
}

// lstat is used, so a symlink to a folder is not treated as a folder and gets replaced. The link
// is first made under a random name in the same folder and then renamed over the destination, so
// the destination is replaced in one step. Only EEXIST leads to another name, for up to 100 tries.
std::string placeLink(const std::string& link, const std::string& target) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return link + " is a folder; Tovi will not replace it.";
  }
  const fs::path dir = fs::path(link).parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return "Could not create " + dir.string() + ": " + ec.message();
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = (dir / (".tovi-link-" + std::to_string(rd()))).string();
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return "Could not create a link in " + dir.string() + ": " + describe(errno);
    }
    if (::rename(temp.c_str(), link.c_str()) != 0) {
      // errno is saved first because unlink may overwrite it.
      const int err = errno;
      ::unlink(temp.c_str());
      return "Could not put the link at " + link + ": " + describe(err);
    }
    return {};
  }
  return "Could not find a free temporary name in " + dir.string() + ".";
}

// A missing link is success. Anything that is not a symlink to exactly `target` is left in place,
// and a reason is returned.
std::string removeLink(const std::string& link, const std::string& target) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) != 0) {
    return errno == ENOENT ? std::string() : "Could not look at " + link + ": " + describe(errno);
  }
  const auto dest = linkDestination(link);
  if (!dest || *dest != target)
    return link + " is not a link to " + target + "; it was left as it is.";
  if (::unlink(link.c_str()) != 0) return "Could not remove " + link + ": " + describe(errno);
  return {};
}

}  // namespace tovi::agents
