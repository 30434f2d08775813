// Workspace tabs bound to an orchestrator project of a machine, and the tab
// that inspects one of its agents.
//
//   std::string tabId = openOrchestratorTab(workspace, "m1", "p1", "Release train");
#pragma once

#include <string>
#include <string_view>

#include "app/state/workspace_state.h"

namespace corvane {

// The title trimmed, runs of white space made one space, cut to 48 UTF-16
// units; "Orchestrator" when nothing is left.
std::string orchestratorTabName(std::string_view title);
// Selects the tab bound to the project on the machine, else opens one and
// saves the layout; the tab's id.
std::string openOrchestratorTab(WorkspaceState& workspace, const std::string& machineId, const std::string& projectId,
                                std::string_view title);
// A new tab "Inspect corvane" showing the agent.
Future<void> inspectOrchestratorAgent(WorkspaceState& workspace, std::string machineId, std::string agentId);

}  // namespace corvane
