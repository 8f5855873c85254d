#include "tovi/model/agent_client.h"

#include "tovi/model/hash.h"

namespace tovi::model {

QString rawValue(AgentClient::Kind kind) {
  switch (kind) {
    case AgentClient::Kind::claudeCode: return QStringLiteral("claudeCode");
    case AgentClient::Kind::codex: return QStringLiteral("codex");
    case AgentClient::Kind::cursor: return QStringLiteral("cursor");
  }
  return {};
}

std::optional<AgentClient::Kind> agentKindFromRaw(const QString& raw) {
  for (auto kind : allAgentKinds) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

std::size_t qHash(const AgentClient& c, std::size_t seed) {
  return detail::hashFields(seed, c.id, c.name, c.isInstalled, c.isConnected);
}

}  // namespace tovi::model
