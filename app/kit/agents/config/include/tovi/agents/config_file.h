#pragma once
// The one way this system changes another program's configuration file: read it whole (after
// following its symbolic links), compute the new bytes in memory, then write() them. write()
// does nothing when the bytes are unchanged, refuses when the file changed since it was read,
// keeps the previous bytes in "<file>.tovi-backup", and replaces the file atomically with its
// permissions. A file with other hard links is refused: replacing it would part it from them.
// Backups and replacements are created private (0600) and only then given the original's mode, so
// no copy is ever readable by others even for a moment.
#include <optional>
#include <string>

namespace tovi::agents {

class AgentConfigurationFile {
 public:
  AgentConfigurationFile(std::string path, std::optional<std::string> original)
      : path_(std::move(path)), original_(std::move(original)) {}

  // Follows the symbolic links of `path` and reads the final target. Nothing there gives no
  // content; any other failure throws readFailed naming the resolved path.
  static AgentConfigurationFile read(const std::string& path);

  // The resolved location, where the file is read and written.
  const std::string& path() const { return path_; }
  // The complete bytes when the edit began; none when no file existed.
  const std::optional<std::string>& original() const { return original_; }

  // Throws writeFailed or backupFailed.
  void write(const std::string& data) const;

  // The backup's location: the file's path with ".tovi-backup" added.
  std::string backupPath() const { return path_ + ".tovi-backup"; }

 private:
  std::string path_;
  std::optional<std::string> original_;
};

// The final target of a chain of symbolic links ending at `path` (relative destinations taken
// against the link's folder); `path` itself when it is not a link. A dangling chain gives the
// path it dangles at. Throws readFailed after 40 links.
std::string resolveLinks(const std::string& path);

// The text stored in the symbolic link at `path`, as written; none when it is not a link.
std::optional<std::string> linkDestination(const std::string& path);

// Reads the whole regular file: none when nothing exists there; throws std::system_error
// otherwise.
std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace tovi::agents
