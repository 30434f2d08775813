#include "app/core/agent_message_leader.h"

#include "app/core/json_rules.h"

namespace corvane {

std::optional<AgentMessageLeader> AgentMessageLeader::fromJson(const boost::json::value& json) {
  auto machineId = json_rules::nonEmptyString(json_rules::field(json, "machineId"));
  auto agentId = json_rules::nonEmptyString(json_rules::field(json, "agentId"));
  if (!machineId || !agentId) return std::nullopt;
  return AgentMessageLeader{*machineId, *agentId};
}

boost::json::object AgentMessageLeader::toJson() const {
  boost::json::object out;
  out["machineId"] = machineId;
  out["agentId"] = agentId;
  return out;
}

}  // namespace corvane
