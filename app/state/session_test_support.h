// Shared pieces of the session list, activity and status-menu tests: agent
// records and machines built field by field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/state/session_list.h"

namespace corvane::testing {

// A running claude agent with a saved conversation.
inline Agent sessionAgent(const std::string& id, const std::string& name = "fix-login") {
  Agent a;
  a.id = id;
  a.name = name;
  a.sessionId = "s-" + id;
  a.engine = "claude";
  a.terminalAvailable = true;
  return a;
}

inline SessionMachine sessionMachine(const std::string& id, std::vector<Agent> agents,
                                     const std::string& name = "Studio") {
  SessionMachine m;
  m.id = id;
  m.facts.displayName = name;
  m.facts.connected = true;
  auto state = std::make_shared<AgentMachineState>(id);
  state->setAgents(std::move(agents));
  m.state = state;
  return m;
}

// The machine's agents half, to set marks on.
inline AgentMachineState& mutableState(SessionMachine& m) { return const_cast<AgentMachineState&>(*m.state); }

inline PendingQuestion questionOf(const std::string& machineId, const std::string& agentId) {
  PendingQuestion q;
  q.machineId = machineId;
  q.agentId = agentId;
  q.requestId = "r1";
  q.key = "Continue?";
  q.text = "Continue?";
  return q;
}

}  // namespace corvane::testing
