// Bringing an agent forward: its pane on the active tab focused (the
// machine selected with it) and its terminal attached or reopened, or the
// agent added to the workspace when the active tab does not show it.
//
//   co_await selectAgent(workspace, agents.stateOf("m1").get(), "m1", "a1");
#pragma once

#include <optional>
#include <string>

#include "app/state/agent_machine_state.h"
#include "app/state/workspace_state.h"

namespace corvane {

// The id of the first workspace tab with a pane of the agent, or none.
std::optional<std::string> tabShowingAgent(const WorkspaceState& workspace, const std::string& machineId,
                                           const std::string& agentId);

Future<void> selectAgent(WorkspaceState& workspace, AgentMachineState* state, std::string machineId,
                         std::string agentId);

}  // namespace corvane
