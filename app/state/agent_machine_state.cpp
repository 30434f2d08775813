#include "app/state/agent_machine_state.h"

namespace corvane {

const Agent* AgentMachineState::agent(const std::string& agentId) const {
  for (const Agent& a : agents_) {
    if (a.id == agentId) return &a;
  }
  return nullptr;
}

}  // namespace corvane
