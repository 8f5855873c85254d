#pragma once
// Helpers of the agent configuration tests: fixture files, goldens and a TOML check in Python.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tovi::agents::testing {

inline std::filesystem::path fixtures() {
  return std::filesystem::path(TOVI_FIXTURES_DIR) / "agents";
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Compares with the golden file, or writes it when TOVI_UPDATE_GOLDENS is set.
inline void expectGolden(const std::filesystem::path& golden, const std::string& actual) {
  if (std::getenv("TOVI_UPDATE_GOLDENS")) {
    std::filesystem::create_directories(golden.parent_path());
    spit(golden, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  EXPECT_EQ(slurp(golden), actual) << "golden " << golden;
}

// Python's own TOML reader accepts the text (the byte order mark is allowed).
inline void expectValidToml(const std::string& bytes, const std::filesystem::path& scratch) {
  spit(scratch, bytes);
  const std::string cmd = std::string(TOVI_PYTHON3) +
                          " -c \"import sys,tomllib; "
                          "tomllib.loads(open(sys.argv[1],'rb').read().decode('utf-8-sig'))\" '" +
                          scratch.string() + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << bytes;
}

struct FileId {
  ino_t inode = 0;
  struct timespec mtime {};
  mode_t mode = 0;
};
inline FileId fileId(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_ino, st.st_mtim, st.st_mode};
}
inline mode_t modeOf(const std::filesystem::path& p) { return fileId(p).mode & 07777; }

}  // namespace tovi::agents::testing
