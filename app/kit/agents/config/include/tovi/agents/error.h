#pragma once
// The one error of the coding-agent integration; what() is the text shown to the user.
#include <stdexcept>
#include <string>

namespace tovi::agents {

class AgentClientError : public std::runtime_error {
 public:
  enum class Kind {
    invalidConfiguration,
    readFailed,
    backupFailed,
    writeFailed,
    commandLineFailed
  };

  // "Invalid agent configuration at <path>: <reason>"
  static AgentClientError invalidConfiguration(const std::string& file, const std::string& reason);
  // "Could not read <path>: <reason>"
  static AgentClientError readFailed(const std::string& file, const std::string& reason);
  // "Could not back up <path>: <reason>" (the configuration file's path, not the backup's)
  static AgentClientError backupFailed(const std::string& file, const std::string& reason);
  // "Could not update <path>: <reason>"
  static AgentClientError writeFailed(const std::string& file, const std::string& reason);
  // "Could not change the tovi command: <reason>"
  static AgentClientError commandLineFailed(const std::string& reason);

  Kind kind() const noexcept { return kind_; }
  const std::string& file() const noexcept { return file_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  AgentClientError(Kind kind, std::string file, std::string reason, const std::string& text)
      : std::runtime_error(text), kind_(kind), file_(std::move(file)), reason_(std::move(reason)) {}
  Kind kind_;
  std::string file_;
  std::string reason_;
};

// The reason a configuration file changed under an edit.
inline constexpr const char* kFileChangedReason =
    "The file changed while Tovi was editing it. Try again.";
// The reason a configuration file with other hard links is not replaced: the new file would
// stand under this name only, and the other names would keep the old bytes.
inline constexpr const char* kHardLinkedReason =
    "The file has other hard links, which replacing it would cut off. Make it a symbolic link "
    "instead, or edit the Tovi entry by hand.";

}  // namespace tovi::agents
