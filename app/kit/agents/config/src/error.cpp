/*
 * Builds each kind of AgentClientError from a file and a bare reason, adding a full message that
 * starts with a phrase for that kind; e.g. readFailed("/a", "No such file") gives "Could not read
 * /a: No such file". commandLineFailed has no file and leaves that field empty.
 */
#include "tovi/agents/error.h"

namespace tovi::agents {

AgentClientError AgentClientError::invalidConfiguration(const std::string& file,
                                                        const std::string& reason) {
  return {Kind::invalidConfiguration, file, reason,
          "Invalid agent configuration at " + file + ": " + reason};
}
AgentClientError AgentClientError::readFailed(const std::string& file, const std::string& reason) {
  return {Kind::readFailed, file, reason, "Could not read " + file + ": " + reason};
}
AgentClientError AgentClientError::backupFailed(const std::string& file,
                                                const std::string& reason) {
  return {Kind::backupFailed, file, reason, "Could not back up " + file + ": " + reason};
}
AgentClientError AgentClientError::writeFailed(const std::string& file, const std::string& reason) {
  return {Kind::writeFailed, file, reason, "Could not update " + file + ": " + reason};
}
AgentClientError AgentClientError::commandLineFailed(const std::string& reason) {
  return {Kind::commandLineFailed, {}, reason, "Could not change the tovi command: " + reason};
}

}  // namespace tovi::agents
