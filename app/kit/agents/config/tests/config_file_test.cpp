/*
 * Tests AgentConfigurationFile's read-then-write cycle on real files in a temporary folder. read
 * captures the current bytes, nullopt when the file is missing, and write replaces them while
 * keeping the previous bytes at backupPath with the same mode. The cases cover new private
 * folders, writes of unchanged bytes, refusal when the file changed after the read, symlink chains
 * resolved to their final file, and read errors. Each test builds its own TempDir so nothing is
 * shared.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "agents_test_util.h"
#include "tovi/agents/config_file.h"
#include "tovi/agents/error.h"
#include "tovi_test_util.h"

namespace tovi::agents {
namespace {

using testing::modeOf;
using testing::slurp;
using testing::spit;

TEST(ConfigurationFile, WriteKeepsBackupAndModes) {
  tovi::test::TempDir tmp;
  const auto path = tmp.path() / "config.toml";
  spit(path, "old");
  ::chmod(path.c_str(), 0640);
  const auto file = AgentConfigurationFile::read(path.string());
  ASSERT_EQ(file.original(), "old");
  file.write("new");
  EXPECT_EQ(slurp(path), "new");
  EXPECT_EQ(slurp(file.backupPath()), "old");
  EXPECT_EQ(modeOf(path), 0640u);
  EXPECT_EQ(modeOf(file.backupPath()), 0640u);
  // A second backup replaces the first; no temporary file stays behind.
  AgentConfigurationFile::read(path.string()).write("newer");
  EXPECT_EQ(slurp(file.backupPath()), "new");
  int entries = 0;
  // Only config.toml and its backup may remain, so a leftover temporary file would make the count
  // three.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.path())) ++entries;
  EXPECT_EQ(entries, 2);
}

TEST(ConfigurationFile, NewFileInNewPrivateFolders) {
  tovi::test::TempDir tmp;
  ::umask(022);
  const auto path = tmp.path() / "home/.codex/config.toml";
  const auto file = AgentConfigurationFile::read(path.string());
  EXPECT_EQ(file.original(), std::nullopt);
  file.write("x");
  EXPECT_EQ(slurp(path), "x");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(tmp.path() / "home/.codex"), 0700u);
  EXPECT_EQ(modeOf(tmp.path() / "home"), 0700u);
  // A file that did not exist gets no backup.
  EXPECT_FALSE(std::filesystem::exists(file.backupPath()));
}

TEST(ConfigurationFile, UnchangedBytesTouchNothing) {
  tovi::test::TempDir tmp;
  const auto path = tmp.path() / "a.json";
  spit(path, "{}");
  // Inode and modification time show that writing identical bytes neither replaces nor touches the
  // file.
  const auto before = testing::fileId(path);
  AgentConfigurationFile::read(path.string()).write("{}");
  const auto after = testing::fileId(path);
  EXPECT_EQ(before.inode, after.inode);
  EXPECT_EQ(before.mtime.tv_nsec, after.mtime.tv_nsec);
  // The backup name is the path plus ".tovi-backup", as the symlink test also shows.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tovi-backup"));
}

// Whatever happened between the read and the write, the write is refused and nothing is lost.
TEST(ConfigurationFile, ChangeBetweenReadAndWriteIsRefused) {
  // atRead is the content before read (nullopt: no file), meanwhile the change made after read,
  // and kept the content expected after the refused write (nullopt: the file must not exist).
  struct Case {
    const char* name;
    std::optional<std::string> atRead;
    std::function<void(const std::filesystem::path&)> meanwhile;
    std::optional<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"edited", "a", [](const auto& p) { spit(p, "b"); }, "b"},
      {"created", std::nullopt, [](const auto& p) { spit(p, "b"); }, "b"},
      {"deleted", "a", [](const auto& p) { std::filesystem::remove(p); }, std::nullopt},
      {"made unreadable", "a", [](const auto& p) { ::chmod(p.c_str(), 0); }, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tovi::test::TempDir tmp;
    const auto path = tmp.path() / ".claude.json";
    if (c.atRead) spit(path, *c.atRead);
    const auto file = AgentConfigurationFile::read(path.string());
    c.meanwhile(path);
    // The unreadable case is skipped under root, where the mode does not block access.
    if (::geteuid() == 0 && std::string(c.name) == "made unreadable")
      continue;  // root reads anyway
    try {
      file.write("new");
      ADD_FAILURE() << "written";
    } catch (const AgentClientError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Could not update " + path.string() +
                    ": The file changed while Tovi was editing it. Try again.");
    }
    ::chmod(path.c_str(), 0600);
    if (c.kept) {
      EXPECT_EQ(slurp(path), *c.kept);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    // A refused write leaves no backup behind.
    EXPECT_FALSE(std::filesystem::exists(file.backupPath()));
  }
}

TEST(ConfigurationFile, SymlinkChainsStayLinks) {
  tovi::test::TempDir tmp;
  std::filesystem::create_directories(tmp.path() / "dotfiles");
  spit(tmp.path() / "dotfiles/claude.json", "{}");
  // The relative link resolves against its own folder, so the chain is .claude.json to middle to
  // dotfiles/claude.json, and path() reports the last file.
  std::filesystem::create_symlink("dotfiles/claude.json", tmp.path() / "middle");
  std::filesystem::create_symlink(tmp.path() / "middle", tmp.path() / ".claude.json");
  std::filesystem::create_symlink("missing/target.json", tmp.path() / "dangling.json");

  const auto file = AgentConfigurationFile::read((tmp.path() / ".claude.json").string());
  EXPECT_EQ(file.path(), (tmp.path() / "dotfiles/claude.json").string());
  file.write("{\"a\": 1}");
  // Both links survive the write, and the backup sits next to the final file, not next to the link
  // that was read.
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.path() / ".claude.json"));
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.path() / "middle"));
  EXPECT_EQ(slurp(tmp.path() / "dotfiles/claude.json"), "{\"a\": 1}");
  EXPECT_EQ(slurp(tmp.path() / "dotfiles/claude.json.tovi-backup"), "{}");

  // A dangling link reads as a missing file; writing through it creates the missing folder and the
  // target.
  const auto dangling = AgentConfigurationFile::read((tmp.path() / "dangling.json").string());
  EXPECT_EQ(dangling.original(), std::nullopt);
  dangling.write("x");
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.path() / "dangling.json"));
  EXPECT_EQ(slurp(tmp.path() / "missing/target.json"), "x");

  // A link to itself cannot be resolved, so read throws.
  std::filesystem::create_symlink("loop", tmp.path() / "loop");
  EXPECT_THROW(AgentConfigurationFile::read((tmp.path() / "loop").string()), AgentClientError);
}

TEST(ConfigurationFile, UnreadableFileIsAReadFailure) {
  // Root can read any file, so the permission failure cannot happen there.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  tovi::test::TempDir tmp;
  const auto path = tmp.path() / "x.json";
  spit(path, "{}");
  ::chmod(path.c_str(), 0);
  try {
    AgentConfigurationFile::read(path.string());
    ADD_FAILURE();
  } catch (const AgentClientError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not read " + path.string() + ": Permission denied");
  }
}

}  // namespace
}  // namespace tovi::agents
