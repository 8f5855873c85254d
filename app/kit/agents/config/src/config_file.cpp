/*
 * Reads and writes an agent configuration file while guarding against overwriting changes made by
 * others. read follows symlinks to the real file and loads its bytes, giving none when the file is
 * missing. write re-reads the file, refuses when the bytes differ from those first read or when
 * the file has several hard links, saves the old bytes to a backup, and then replaces the file
 * through a temporary file renamed over it, keeping its permission bits. Fd closes a descriptor
 * when its scope ends unless it has been released.
 */
#include "tovi/agents/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tovi/agents/error.h"

namespace tovi::agents {

namespace fs = std::filesystem;

namespace {

// The most link hops resolveLinks follows before it reports ELOOP.
constexpr int kMaxLinks = 40;

std::string describe(int err) { return std::generic_category().message(err); }

// Deleting the copy operations also suppresses the implicit moves, so an Fd is neither copied nor
// moved and each descriptor is closed at most once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Gives "." for a bare name such as "config.json".
std::string folderOf(const std::string& path) {
  auto parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Creates the missing folders of `dir`, each private to the user. Returns 0 or an errno.
int makeFolders(const fs::path& dir) {
  // Recursion stops at an empty path or at the root, whose parent path is itself. An existing
  // non-folder on the way gives ENOTDIR.
  if (dir.empty()) return 0;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (int err = makeFolders(dir.parent_path())) return err;
  }
  // EEXIST is tolerated in case the folder appeared between the stat and the mkdir.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

// Writes `data` to a new private file beside `path`, gives it `mode` and renames it onto `path`.
// Returns 0 or an errno; the temporary file never outlives a failure.
int replaceAtomically(const std::string& path, const std::string& data, mode_t mode) {
  const std::string name = fs::path(path).filename().string();
  // The temporary file sits in the same folder so the rename stays on one filesystem, e.g.
  // ".config.json.tovi-XXXXXX", where mkostemp fills in the Xs.
  std::string tmpl = (fs::path(folderOf(path)) / ("." + name + ".tovi-XXXXXX")).string();
  Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));  // created 0600
  if (fd.get() < 0) return errno;
  auto fail = [&](int err) {
    ::unlink(tmpl.c_str());
    return err;
  };
  // Loops because write may store fewer bytes than asked.
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  // Syncing before the rename makes sure the new bytes are on disk before the name points at them.
  if (::fsync(fd.get()) != 0) return fail(errno);
  // release() keeps Fd from closing the descriptor a second time, and a failing close is still
  // reported.
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail(errno);
  return 0;
}

}  // namespace

// A missing file gives none; any other open or read error throws std::system_error, and EINTR is
// retried.
std::optional<std::string> readWholeFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::system_error(errno, std::generic_category());
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category());
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Any read_symlink error, including "not a link" or "missing", gives none. A relative destination
// comes back as stored.
std::optional<std::string> linkDestination(const std::string& path) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return std::nullopt;
  return target.string();
}

// Only the last path component is followed. A relative destination is joined to the link's folder,
// e.g. "/h/.x/c.json" linking to "../real/c.json" becomes "/h/real/c.json".
std::string resolveLinks(const std::string& path) {
  fs::path current(path);
  for (int i = 0; i < kMaxLinks; ++i) {
    const auto dest = linkDestination(current.string());
    if (!dest) return current.string();
    const fs::path d(*dest);
    current = (d.is_absolute() ? d : current.parent_path() / d).lexically_normal();
  }
  throw AgentClientError::readFailed(current.string(), describe(ELOOP));
}

AgentConfigurationFile AgentConfigurationFile::read(const std::string& path) {
  const std::string resolved = resolveLinks(path);
  try {
    // Keeps the resolved path, so a later write goes to the real file and leaves the symlink in
    // place.
    return AgentConfigurationFile(resolved, readWholeFile(resolved));
  } catch (const std::system_error& e) {
    throw AgentClientError::readFailed(resolved, describe(e.code().value()));
  }
}

void AgentConfigurationFile::write(const std::string& data) const {
  // Writing back the unchanged bytes is a no-op.
  if (original_ && *original_ == data) return;

  std::optional<std::string> current;
  try {
    current = readWholeFile(path_);
  } catch (const std::system_error&) {
    throw AgentClientError::writeFailed(path_, kFileChangedReason);
  }
  // Both being absent counts as equal; a file created or edited since it was read refuses the
  // write.
  if (current != original_) throw AgentClientError::writeFailed(path_, kFileChangedReason);

  if (int err = makeFolders(fs::path(path_).parent_path()))
    throw AgentClientError::writeFailed(path_, describe(err));

  // A new file gets 0600, and an existing one keeps its permission bits.
  mode_t mode = 0600;
  if (original_) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
      throw AgentClientError::writeFailed(path_, describe(errno));
    // The replacement is a new file: other names of the old one would go on showing old bytes.
    if (st.st_nlink > 1) throw AgentClientError::writeFailed(path_, kHardLinkedReason);
    mode = st.st_mode & 07777;
    // The backup is written before the file is replaced, so a failed backup leaves the file
    // untouched.
    if (int err = replaceAtomically(backupPath(), *original_, mode)) {
      throw AgentClientError::backupFailed(path_, describe(err));
    }
  }
  if (int err = replaceAtomically(path_, data, mode))
    throw AgentClientError::writeFailed(path_, describe(err));
}

}  // namespace tovi::agents
