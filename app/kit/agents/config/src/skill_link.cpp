/*
 * Keeps a "tovi" symlink inside a skills folder pointing at source_, and only ever replaces or
 * deletes a link whose destination ends in kSkillSuffix. install does nothing when there is no
 * source or it does not exist, or when something else occupies the name. Otherwise it replaces an
 * older link of its own, creates the folders, and links. remove deletes only such a link, and
 * failures throw std::filesystem::error.
 */
#include "tovi/agents/skill_link.h"

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <system_error>

#include "tovi/agents/config_file.h"

namespace tovi::agents {

namespace fs = std::filesystem;

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void removeLink(const std::string& link) {
  if (::unlink(link.c_str()) != 0) {
    throw fs::filesystem_error("Could not remove the skill link", link,
                               std::error_code(errno, std::generic_category()));
  }
}

// Any existing entry at `dir` ends the recursion, whether or not it is a folder.
void makeFolders(const fs::path& dir) {
  if (dir.empty()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return;
  makeFolders(dir.parent_path());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw fs::filesystem_error("Could not create the skill folder", dir,
                               std::error_code(errno, std::generic_category()));
  }
}

}  // namespace

bool isOwnSkillLink(const std::string& path) {
  const auto dest = linkDestination(path);
  return dest && endsWith(*dest, kSkillSuffix);
}

void AgentSkillLink::install(const std::string& skills) const {
  if (!source_) return;
  struct stat st {};
  if (::stat(source_->c_str(), &st) != 0) return;
  const std::string link = (fs::path(skills) / "tovi").string();
  // A link already pointing at source_ is kept. A link to a destination without the suffix is the
  // user's and is left alone.
  if (const auto dest = linkDestination(link)) {
    if (*dest == *source_) return;
    if (!endsWith(*dest, kSkillSuffix)) return;
    removeLink(link);
  } else if (::lstat(link.c_str(), &st) == 0) {
    return;
  }
  makeFolders(fs::path(skills));
  if (::symlink(source_->c_str(), link.c_str()) != 0) {
    throw fs::filesystem_error("Could not link the skill folder", *source_, link,
                               std::error_code(errno, std::generic_category()));
  }
}

void AgentSkillLink::remove(const std::string& skills) const {
  const std::string link = (fs::path(skills) / "tovi").string();
  if (isOwnSkillLink(link)) removeLink(link);
}

}  // namespace tovi::agents
