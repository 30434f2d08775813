#include "app/state/orchestrator_tabs.h"

#include "app/core/text_units.h"
#include "app/state/swarm.h"

namespace corvane {

std::string orchestratorTabName(std::string_view title) {
  std::string collapsed;
  bool space = false;
  for (char c : trimWhiteSpace(title)) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      space = true;
      continue;
    }
    if (space) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  std::string name(cutUtf16(collapsed, 48));
  return name.empty() ? "Orchestrator" : name;
}

std::string openOrchestratorTab(WorkspaceState& workspace, const std::string& machineId, const std::string& projectId,
                                std::string_view title) {
  for (const SwarmPtr& tab : workspace.swarms()) {
    if (tab->kind == kOrchestratorTabKind && tab->orchestratorId == projectId &&
        tab->orchestratorMachineId == machineId) {
      workspace.selectSwarm(tab->id);
      return tab->id;
    }
  }
  workspace.newSwarm({.name = orchestratorTabName(title)});
  Swarm& tab = workspace.activeSwarm();
  tab.kind = kOrchestratorTabKind;
  tab.orchestratorId = projectId;
  tab.orchestratorMachineId = machineId;
  workspace.persistLayout();
  return tab.id;
}

Future<void> inspectOrchestratorAgent(WorkspaceState& workspace, std::string machineId, std::string agentId) {
  workspace.newSwarm({.name = "Inspect corvane"});
  return workspace.addAgentToSwarm(std::move(machineId), std::move(agentId), workspace.activeSwarmId());
}

}  // namespace corvane
