#pragma once
// The command-line tool's link in the shell's search path ("/usr/local/bin/tovi"). That folder
// belongs to the administrator, so the link is changed by a small root helper started through
// pkexec (argument vector, no shell), which asks for the administrator's approval.
#include <functional>
#include <string>
#include <vector>

namespace tovi::agents {

enum class CommandLineState { notInstalled, installed, otherCopy };

inline constexpr const char* kCommandLinePath = "/usr/local/bin/tovi";
// pkexec's exit status when the user dismissed the authentication dialog.
inline constexpr int kAuthorizationDismissed = 126;

struct ProcessResult {
  int exitStatus = 0;  // the exit status, or 128 + signal number
  std::string stderrText;
};

// Runs argv[0] (an absolute path) with those arguments and waits for its end. Throws
// std::system_error when it cannot be started.
ProcessResult runProcess(const std::vector<std::string>& argv);

class CommandLineLink {
 public:
  // `adminCommand` is put before "install"/"remove" and the target: by default pkexec and the
  // helper. `linkPath` is where the link goes.
  CommandLineLink(std::string target, std::vector<std::string> adminCommand,
                  std::string linkPath = kCommandLinePath,
                  std::function<ProcessResult(const std::vector<std::string>&)> run = runProcess);

  const std::string& target() const { return target_; }
  const std::string& linkPath() const { return linkPath_; }

  CommandLineState state() const;
  // Make or remove the link with administrator rights. A dismissed prompt returns normally
  // (nothing changed); any other failure throws AgentClientError::commandLineFailed.
  void install() const;
  void remove() const;

 private:
  void runAdmin(const char* verb) const;

  std::string target_;
  std::vector<std::string> adminCommand_;
  std::string linkPath_;
  std::function<ProcessResult(const std::vector<std::string>&)> run_;
};

// ---- what the root helper does (also usable on a scratch folder) ----

// A target the helper accepts: an absolute, normal path of a file named "tovi" in a
// "Contents/Helpers" folder, without control characters. Empty when valid, else the reason.
std::string checkHelperTarget(const std::string& target);
// Makes `link` a symbolic link to `target`: created under a temporary name beside it and renamed
// into place, replacing a file or link but never a folder. Empty on success, else the reason.
std::string placeLink(const std::string& link, const std::string& target);
// Removes `link` only when it is a symbolic link to exactly `target`; nothing there is no error.
// Empty on success, else the reason.
std::string removeLink(const std::string& link, const std::string& target);

}  // namespace tovi::agents
