#include "tovi/model/agent_client.h"

#include "raw_values.h"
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
  return fromRawValue(allAgentKinds, raw);
}

std::size_t qHash(const AgentClient& c, std::size_t seed) {
  return detail::hashFields(seed, c.id, c.name, c.isInstalled, c.isConnected);
}

}  // namespace tovi::model
