#pragma once
// The "tovi" link in an agent's skill folder, pointing at the skill folder of the installed
// application. Only links this application made (destination ending in
// "/Contents/Resources/skill/tovi") are ever replaced or removed; anything else the user put
// there stays. Failures throw std::filesystem::filesystem_error.
#include <optional>
#include <string>

namespace tovi::agents {

inline constexpr std::string_view kSkillSuffix = "/Contents/Resources/skill/tovi";

// A symbolic link at `path` whose destination ends with kSkillSuffix.
bool isOwnSkillLink(const std::string& path);

class AgentSkillLink {
 public:
  explicit AgentSkillLink(std::optional<std::string> source) : source_(std::move(source)) {}

  // Makes `skills`/tovi a link to the source (creating `skills`, private, when missing).
  void install(const std::string& skills) const;
  // Removes `skills`/tovi when it is one of our links.
  void remove(const std::string& skills) const;

 private:
  std::optional<std::string> source_;
};

}  // namespace tovi::agents
