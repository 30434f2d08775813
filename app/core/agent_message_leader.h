// The leader of a workspace tab's agent messages: one agent on one machine.
//
//   auto leader = AgentMessageLeader::fromJson(json);   // none unless both ids are texts
//   body["leader"] = leader->toJson();
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string>

namespace corvane {

struct AgentMessageLeader {
  std::string machineId;
  std::string agentId;

  // None unless `machineId` and `agentId` are non-empty texts.
  static std::optional<AgentMessageLeader> fromJson(const boost::json::value& json);
  boost::json::object toJson() const;
  bool operator==(const AgentMessageLeader&) const = default;
};

}  // namespace corvane
